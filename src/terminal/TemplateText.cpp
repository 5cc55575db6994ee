/*
 * Converts between nine template bytes and their 18-character text, high digit first, so that byte
 * i sits at characters 2i and 2i + 1. Writing gives upper case and reading takes either case, so a
 * text read and written again can differ only in case.
 */
#include "terminal/TemplateText.h"

namespace tv {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString TemplateBytesToText(const uint8_t* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(TemplateTextLength, Qt::Uninitialized);
    for (int i = 0; i < TemplateSize; ++i) {
        text[2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return text;
}

bool TemplateTextToBytes(const QString& text, uint8_t* bytes, QString& errorText)
{
    if (text.size() != TemplateTextLength) {
        errorText = QStringLiteral("Invalid Hex Template!");
        return false;
    }
    // Decoded into a local array first, so a bad digit in a late pair leaves the caller's bytes
    // untouched.
    uint8_t result[TemplateSize];
    for (int i = 0; i < TemplateSize; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            errorText =
                QStringLiteral("Error Processing Hex Template: ")
                + QStringLiteral("'%1' is not a valid integer value").arg(QLatin1Char('$') + text.mid(2 * i, 2));
            return false;
        }
        // The digits 3 and A give 3 << 4 | 10 = 0x3A.
        result[i] = uint8_t(high << 4 | low);
    }
    std::copy(result, result + TemplateSize, bytes);
    return true;
}

} // namespace tv
