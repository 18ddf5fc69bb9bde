#include "tilescrollarea.h"

#include <QHideEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

// A maximised window loses this much of the screen's height to its title bar.
constexpr int titleBarAllowance = 40;

QSize usableScreenSize(const QWidget &window)
{
    return window.screen()->availableGeometry().size() - QSize(0, titleBarAllowance);
}

// Where the tiles make the window's smallest size larger, it grows with them one for one; there
// the area may take what keeps the window within the screen, or within the size it has without
// them where the rest of the window alone does not fit. Elsewhere the tiles get what they need.
int allowedLength(int tiles, int screen, int windowWithLeast, int windowWithTiles)
{
    if (windowWithTiles <= windowWithLeast) {
        return tiles;
    }
    const int rest = windowWithTiles - tiles;
    return std::max(screen, windowWithLeast) - rest;
}

}

TileScrollArea::TileScrollArea(QWidget *tiles)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The plots take the keys; the area only shows them.
    setFocusPolicy(Qt::NoFocus);
    setWidget(tiles);
}

QSize TileScrollArea::minimumSizeHint() const
{
    // A mode's page out of sight leaves the window to the one in sight.
    if (!isVisible()) {
        return QScrollArea::minimumSizeHint();
    }
    switch (asking) {
    case Asking::Least:
        return QScrollArea::minimumSizeHint();
    case Asking::AllTheTilesNeed:
        return wholeNeed;
    case Asking::WhatFits:
        break;
    }
    return whatFits();
}

// Shown again, as when its mode is chosen, it fits itself to the window as the window is now.
void TileScrollArea::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (topLevel != window()) {
        if (topLevel) {
            topLevel->removeEventFilter(this);
        }
        topLevel = window();
        topLevel->installEventFilter(this);
    }
    lastFit = {};
    fitWithinScreen();
}

void TileScrollArea::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    if (event->spontaneous() || !topLevel) {
        return;
    }
    // Out of sight, the area leaves the window's smallest size to the window's layout again.
    topLevel->setMinimumSize(0, 0);
    invalidateUpToWindow();
}

bool TileScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        if (watched == widget()) {
            // The tiles' own layout has taken the change: what they need is new.
            updateGeometry();
        } else if (watched == topLevel && isVisible()) {
            fitWithinScreen();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

QSize TileScrollArea::tilesNeed() const
{
    return widget()->minimumSizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
}

// A scroll bar needed in one direction takes room from the other.
QSize TileScrollArea::withScrollBars(QSize tiles) const
{
    if (tiles.height() > allowed.height()) {
        tiles.rwidth() += verticalScrollBar()->sizeHint().width();
    }
    if (tiles.width() > allowed.width()) {
        tiles.rheight() += horizontalScrollBar()->sizeHint().height();
    }
    return tiles;
}

QSize TileScrollArea::whatFits() const
{
    return withScrollBars(tilesNeed())
        .boundedTo(allowed)
        .expandedTo(QScrollArea::minimumSizeHint());
}

// Runs on every layout of the window, so it measures anew only once what the window's layout
// sees has changed: the tiles, the screen or the rest of the window.
void TileScrollArea::fitWithinScreen()
{
    const Fit now{tilesNeed(), usableScreenSize(*topLevel), topLevel->minimumSizeHint()};
    if (now == lastFit) {
        return;
    }
    const QSize withLeast = windowMinimumWhile(Asking::Least);
    allowed = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // Each round may find a scroll bar needed, whose room the next one asks for as well.
    for (int round = 0; round < 3; round++) {
        const QSize need = withScrollBars(now.tiles);
        if (round > 0 && need == wholeNeed) {
            break;
        }
        wholeNeed = need;
        const QSize withTiles = windowMinimumWhile(Asking::AllTheTilesNeed);
        allowed = {
            allowedLength(need.width(), now.screen.width(), withLeast.width(), withTiles.width()),
            allowedLength(need.height(), now.screen.height(), withLeast.height(),
                          withTiles.height())};
    }
    lastFit = {now.tiles, now.screen, windowMinimumWhile(Asking::WhatFits)};
    // Set by hand, the window's smallest size stays as it is when a dock or toolbar is shown:
    // its layout takes that at once, before the area could fit itself to the smaller room.
    topLevel->setMinimumSize(lastFit.window);
}

QSize TileScrollArea::windowMinimumWhile(Asking asking)
{
    this->asking = asking;
    invalidateUpToWindow();
    return topLevel->minimumSizeHint();
}

// The window's layout keeps what it has computed of every widget between it and the area.
void TileScrollArea::invalidateUpToWindow()
{
    for (QWidget *level = this; level && level != topLevel; level = level->parentWidget()) {
        level->updateGeometry();
    }
}
