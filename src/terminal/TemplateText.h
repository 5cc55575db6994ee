#pragma once
// A 9-byte hand template as 18 hexadecimal characters, both ways.

#include <QString>

#include <cstdint>

namespace tv {

constexpr int TemplateSize = 9;
constexpr int TemplateTextLength = 18;

// 18 upper-case hexadecimal digits, first byte first.
QString TemplateBytesToText(const uint8_t* bytes);
// Reads 18 hexadecimal digits of either case into 9 bytes; the bytes are
// complete only when it returns true.
bool TemplateTextToBytes(const QString& text, uint8_t* bytes, QString& errorText);

} // namespace tv
