#pragma once
// The screen colours of the gauge and panel colours the machine and status
// pages compute.

#include "network/GaugeText.h"

#include <QColor>

namespace tv {

QColor PieQColor(PieColour colour);

} // namespace tv
