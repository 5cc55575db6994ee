/*
 * Formats the counts and percentages for the gauge panels, leaving the rounding to printf.
 */
#include "network/GaugeText.h"

#include <cstdio>

namespace tv {

QString FormatWholePercent(double percent)
{
    // Holds even the largest double, which has 309 digits without decimals.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%1.0f", percent);
    return QString::fromLatin1(buffer);
}

QString GaugeUsedText(int used, double percent)
{
    return QStringLiteral(" Used: %1 , %2").arg(used).arg(FormatWholePercent(percent));
}

QString GaugeFreeText(int free, double percent)
{
    return QStringLiteral(" Free: %1 , %2").arg(free).arg(FormatWholePercent(percent));
}

} // namespace tv
