#pragma once

#include <QSize>

namespace StartSize {

// Whether a window of this size, with the frame a window manager adds, would reach beyond the
// available screen area; the frame itself is unknown until the window is shown.
bool needsMaximising(QSize window, QSize available);

}
