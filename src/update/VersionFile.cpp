/*
 * Builds the four-line version file and provides the line splitter and strict number parser for
 * reading such a text. Text is converted with the local 8-bit encoding in both directions, so
 * characters beyond ASCII survive only where writer and reader use the same one.
 */
#include "update/VersionFile.h"

#include "base/BuildVersion.h"

namespace tv {

QString ProgramVersionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(TV_VERSION_MAJOR)
        .arg(TV_VERSION_MINOR)
        .arg(TV_VERSION_RELEASE)
        .arg(TV_VERSION_BUILD);
}

QStringList SplitTextLines(const QByteArray& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines << QString::fromLocal8Bit(text.mid(start, i - start));
            // CR LF is one break: without this skip "a\r\nb" would give an empty line between a
            // and b.
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Only a last line without a break is added here, so "a\n" gives one line, not two.
    if (start < n)
        lines << QString::fromLocal8Bit(text.mid(start));
    return lines;
}

bool TryParseWholeNumber(const QString& text, qint64& value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const QString rest = text.mid(i);
    if (rest.isEmpty())
        return false;
    qsizetype d = 0;
    if (rest.at(0) == QLatin1Char('+') || rest.at(0) == QLatin1Char('-'))
        d = 1;
    if (d >= rest.size())
        return false;
    // toLongLong tolerates blanks after the number, so "12 " has to be rejected here.
    for (qsizetype k = d; k < rest.size(); ++k)
        if (rest.at(k) < QLatin1Char('0') || rest.at(k) > QLatin1Char('9'))
            return false;
    bool ok = false;
    const qint64 v = rest.toLongLong(&ok);
    // Digits too large for 64 bits end here; value is written only on success.
    if (!ok)
        return false;
    value = v;
    return true;
}

QByteArray BuildVersionFile(const QString& version, const QString& notes, qint64 size, const QString& manualAddress)
{
    QByteArray out;
    out += version.toLocal8Bit() + "\r\n";
    out += notes.toLocal8Bit() + "\r\n";
    out += QByteArray::number(size) + "\r\n";
    out += manualAddress.toLocal8Bit() + "\r\n";
    return out;
}

} // namespace tv
