/*
 * Turns a PieColour into its screen colour; a value outside the cases gives an invalid QColor.
 */
#include "network/PieColours.h"

namespace tv {

QColor PieQColor(PieColour colour)
{
    switch (colour) {
    case PieColour::Fuchsia: return QColor(255, 0, 255);
    case PieColour::Blue: return QColor(0, 0, 255);
    case PieColour::Red: return QColor(255, 0, 0);
    }
    return {};
}

} // namespace tv
