#pragma once

#include <QString>

// Numbers with SI prefixes. A prefix list holds prefix characters in ascending order of
// magnitude, neighbours a factor of 1000 apart, with one space for no scaling (" kMG", "pnum ").
class Unit
{
public:
    static QString ToString(double value, QString unit, QString prefixes, int precision);
    static double SIPrefixToFactor(char c);
    // NaN when the text does not read as a number.
    static double FromString(QString string, QString unit, QString prefixes);
};
