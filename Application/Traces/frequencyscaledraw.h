#pragma once

#include "Traces/yieldingscaledraw.h"

// Frequency axis labels with SI prefixes ("600MHz", "1.20GHz"), with as many digits as the
// distance between the major ticks needs: plain numbers such as 1.2008e+09 overlap.
class FrequencyScaleDraw : public YieldingScaleDraw
{
public:
    QwtText label(double value) const override;
};
