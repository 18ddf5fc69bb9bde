#pragma once

#include <QScreen>
#include <QScrollArea>
#include <QString>
#include <QWidget>

// Empty when the window's frame lies within its screen's usable area, else the two sizes.
inline QString offTheScreen(const QWidget &window)
{
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (screen.contains(frame)) {
        return {};
    }
    return QString("%1x%2 frame on a %3x%4 screen")
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.width())
        .arg(screen.height());
}

// Whether the child shows whole where the area is scrolled now.
inline bool shownWhole(const QScrollArea &area, const QWidget &child)
{
    const QRect shown(child.mapTo(area.viewport(), QPoint()), child.size());
    return area.viewport()->rect().contains(shown);
}

// Scrolls until the child shows whole, as far as the area lets it; whether it then does.
inline bool scrolledIntoView(QScrollArea &area, const QWidget &child)
{
    const QPoint centre = child.mapTo(area.widget(), child.rect().center());
    area.ensureVisible(centre.x(), centre.y(), child.width() / 2 + 1, child.height() / 2 + 1);
    return shownWhole(area, child);
}
