#pragma once
// Texts of a fixed width as the terminal stores them: names and messages.

#include <QByteArray>
#include <QString>

namespace tv {

constexpr int NameLength = 16;
constexpr int MessageLength = 32;

// Exactly `length` characters: the text cut to length, or padded on the right
// with blanks; no terminating zero.
QString PadFixedText(const QString& text, int length);
// The same as the terminal's 8-bit characters.
QByteArray PadFixedBytes(const QString& text, int length);

} // namespace tv
