/*
 * Cuts or pads text to a fixed width and, where asked, converts it to Latin-1.
 */
#include "terminal/FixedText.h"

namespace tv {

QString PadFixedText(const QString& text, int length)
{
    return text.left(length).leftJustified(length, QLatin1Char(' '));
}

QByteArray PadFixedBytes(const QString& text, int length)
{
    return PadFixedText(text, length).toLatin1();
}

} // namespace tv
