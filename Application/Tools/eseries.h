#pragma once

// Rounds component values to the preferred-number series of IEC 60063, decade by decade, so
// that a computed network can be built from stock parts.
class ESeries
{
public:
    enum class Series
    {
        Ideal = 0,
        E6 = 1,
        E12 = 2,
        E24 = 3,
        E48 = 4,
        E96 = 5,
    };
    enum class Type
    {
        BestMatch = 0,
        Lower = 1,
        Higher = 2,
    };

    ESeries() = delete;

    // A member of the series stays itself with BestMatch and Lower; Higher gives the next one up.
    static double ToESeries(double value, Series series, Type type);
};
