#pragma once
// The version file latest.txt on the update server: the newest version, a
// notes line, the archive size in bytes and a manual-download address.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tv {

// The program's own version text "%d.%d.%d.%d".
QString ProgramVersionText();

// Lines of a text with CR LF, LF or CR line breaks.
QStringList SplitTextLines(const QByteArray& text);

// A whole number: not blank, leading blanks allowed, an optional sign and
// decimal digits, nothing after them.
bool TryParseWholeNumber(const QString& text, qint64& value);

// The text of a version file (what vaneadmin publishes).
QByteArray BuildVersionFile(const QString& version, const QString& notes, qint64 size, const QString& manualAddress);

} // namespace tv
