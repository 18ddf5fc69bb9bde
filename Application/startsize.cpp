#include "startsize.h"

#include <QMargins>

namespace StartSize {

namespace {

// Room for a usual window manager's title bar and borders.
constexpr QMargins frameAllowance(4, 32, 4, 4);

}

bool needsMaximising(QSize window, QSize available)
{
    const QSize framed = window.grownBy(frameAllowance);
    return available.boundedTo(framed) != framed;
}

}
