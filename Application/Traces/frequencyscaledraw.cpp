/*
 * Labels frequency ticks with just enough digits to tell neighbouring ones apart.
 */
#include "frequencyscaledraw.h"

#include "unit.h"

#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>

QwtText FrequencyScaleDraw::label(double value) const
{
    const QList<double> ticks = scaleDiv().ticks(QwtScaleDiv::MajorTick);
    const double largest =
        std::max(std::abs(scaleDiv().lowerBound()), std::abs(scaleDiv().upperBound()));
    int precision = 3;
    if (ticks.size() >= 2 && largest > 0) {
        const double step = std::abs(ticks[1] - ticks[0]);
        if (step > 0) {
            // Ticks 1 MHz apart up to 2.4 GHz: log10(2400) is 3.38, rounded up to 4, plus 1 gives
            // 5 digits.
            const int needed = static_cast<int>(std::ceil(std::log10(largest / step))) + 1;
            precision = std::clamp(needed, 3, 10);
        }
    }
    return QwtText(Unit::ToString(value, "Hz", " kMG", precision));
}
