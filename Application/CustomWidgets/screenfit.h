#pragma once

class QLayout;
class QScrollArea;
class QWidget;

// Keeps a window laid out for a large screen usable on a small one, where the frame of a window
// at the screen's full size would run off it.
class ScreenFit
{
public:
    // Shrinks the window to what its screen offers; a smaller window keeps its size.
    static void LimitSize(QWidget *window);
    // Moves what contents lays out (the window's own layout or one nested in it) into a scroll
    // area taking its place, so the window may become smaller than its contents, then sizes the
    // window as it was laid out, limited to its screen. A large enough screen shows no change.
    // Contents that grow later widen or heighten the window with them, within the same limit.
    static QScrollArea *ScrollContents(QWidget *window, QLayout *contents);
};
