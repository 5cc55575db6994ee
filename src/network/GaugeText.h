#pragma once
// The texts of the "Used" and "Free" panels beside the pie gauges, and the
// colours the gauges and panels take.

#include <QString>

namespace tv {

enum class PieColour { Fuchsia, Blue, Red };

// A number in the C format "%1.0f" (no decimals, rounded as printf rounds).
QString FormatWholePercent(double percent);
// " Used: %d , %1.0f" with the used count and its percentage.
QString GaugeUsedText(int used, double percent);
// " Free: %d , %1.0f" with the free count and its percentage.
QString GaugeFreeText(int free, double percent);

} // namespace tv
