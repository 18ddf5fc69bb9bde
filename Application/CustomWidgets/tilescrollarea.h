#pragma once

#include <QPointer>
#include <QScrollArea>

// Holds the whole tree of tiles. It asks for the room its tiles need, so that the window's docks
// give way to them first, but for no more than keeps the window's smallest size within the
// screen; only beyond that do the tiles scroll. While shown, it keeps the window's smallest size
// itself.
class TileScrollArea : public QScrollArea
{
public:
    explicit TileScrollArea(QWidget *tiles);

    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Asking
    {
        Least,
        AllTheTilesNeed,
        WhatFits
    };

    // What the window's layout saw when the area last fitted itself.
    struct Fit
    {
        QSize tiles;
        QSize screen;
        QSize window;
        bool operator==(const Fit &other) const
        {
            return tiles == other.tiles && screen == other.screen && window == other.window;
        }
    };

    QSize tilesNeed() const;
    QSize withScrollBars(QSize tiles) const;
    QSize whatFits() const;
    void fitWithinScreen();
    QSize windowMinimumWhile(Asking asking);
    void invalidateUpToWindow();

    // The window it was last shown in, whose layout it follows.
    QPointer<QWidget> topLevel;
    Asking asking = Asking::WhatFits;
    // What the tiles need, and the room of the scroll bars the last fit found them needing.
    QSize wholeNeed;
    // Nothing until it first fits itself to a window.
    QSize allowed;
    Fit lastFit;
};
