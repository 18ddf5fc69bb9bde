/*
 * Turns numbers into text with an SI prefix and back. Writing moves a position through the prefix
 * list while scaling by 1000; reading strips the unit, then a prefix character, and multiplies by
 * that prefix's factor.
 */
#include "unit.h"

#include <cmath>
#include <limits>

QString Unit::ToString(double value, QString unit, QString prefixes, int precision)
{
    if (!std::isfinite(value)) {
        return "NaN";
    }
    if (value == 0.0) {
        return "0 " + unit;
    }
    QString text;
    if (value < 0) {
        text = "-";
        value = -value;
    }
    // One more than the digits before the point: 1500 gives 5, which becomes 2 after one step to
    // 1.5.
    int digits = static_cast<int>(std::log10(value) + 2);
    int position = prefixes.indexOf(' ');
    // Without a position of no scaling the number is shown unscaled and without prefix.
    const int last = position < 0 ? position : prefixes.size() - 1;
    while (digits > 3 && position != last) {
        value /= 1000.0;
        digits -= 3;
        ++position;
    }
    // Also brings back values that the first loop scaled too far: 150 becomes 0.15 with k there
    // and 150 again here.
    while (digits < 2 && position > 0) {
        value *= 1000.0;
        digits += 3;
        --position;
    }
    // Precision counts significant digits: 12.3 has digits = 3, so a precision of 3 leaves one
    // decimal.
    const int decimals = digits < 0 ? precision - 1 : precision - digits + 1;
    text += QString::number(value, 'f', std::max(decimals, 0));
    if (position >= 0) {
        text += prefixes.at(position);
    }
    return text + unit;
}

double Unit::SIPrefixToFactor(char c)
{
    switch (c) {
    case 'f':
        return 1e-15;
    case 'p':
        return 1e-12;
    case 'n':
        return 1e-9;
    case 'u':
        return 1e-6;
    case 'm':
        return 1e-3;
    case ' ':
        return 1.0;
    case 'k':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    case 'T':
        return 1e12;
    case 'P':
        return 1e15;
    default:
        return 0.0;
    }
}

double Unit::FromString(QString string, QString unit, QString prefixes)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    if (string.isEmpty()) {
        return notANumber;
    }
    if (string.endsWith(unit, Qt::CaseInsensitive)) {
        string.chop(unit.size());
    }
    if (string.isEmpty()) {
        return notANumber;
    }
    double factor = 1.0;
    const QChar last = string.back();
    // Case matters here, unlike for the unit, since m and M differ.
    if (prefixes.contains(last, Qt::CaseSensitive)) {
        factor = SIPrefixToFactor(last.toLatin1());
        string.chop(1);
    }
    bool ok = false;
    const double number = string.toDouble(&ok);
    return ok ? number * factor : notANumber;
}
