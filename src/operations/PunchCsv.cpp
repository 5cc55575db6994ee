/*
 * Builds the CSV text in memory and saves it as one unit. PunchCsvText turns punches, then losses,
 * into ten-column lines, passing names through csvField, and WritePunchCsv encodes the result as
 * UTF-8 and writes it. Both loops must keep the header's column order, with empty strings holding
 * the places of values a row lacks.
 */
#include "operations/PunchCsv.h"

#include "terminal/PunchLogRecords.h"

#include <QSaveFile>
#include <QStringList>

namespace tv {

namespace {

QString csvField(const QString& text)
{
    QString value = text;
    // Runs before the quoting, so the apostrophe ends up inside the quotes: =A1,B becomes
    // "'=A1,B". The empty check must come first because front() needs a character.
    if (!value.isEmpty() && QStringLiteral("=+-@").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + value.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}

} // namespace

QString PunchCsvText(const QList<PunchRow>& rows, const QList<PunchLossRow>& losses)
{
    QStringList lines{QStringLiteral("MachineID,Machine,Sequence,UserID,Name,Time,Kind,Flags,PolledAt,Lost")};
    for (const PunchRow& row : rows)
        lines << QStringList{QString::number(row.machineId),
                             csvField(row.machineName),
                             QString::number(row.sequence),
                             row.userId ? QString::number(*row.userId) : QString(),
                             csvField(row.fullName),
                             row.punchTime,
                             PunchKindName(row.kind),
                             QString::number(row.flags),
                             row.polledAt,
                             QString()}
                     .join(QLatin1Char(','));
    // A loss has no punch time, so detectedAt fills both Time and PolledAt.
    for (const PunchLossRow& loss : losses)
        lines << QStringList{QString::number(loss.machineId),
                             csvField(loss.machineName),
                             QString(),
                             QString(),
                             QString(),
                             loss.detectedAt,
                             QStringLiteral("lost"),
                             QString(),
                             loss.detectedAt,
                             QString::number(loss.lost)}
                     .join(QLatin1Char(','));
    // join only separates lines, hence the extra CR LF to end the last one; without rows the
    // header line remains.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool WritePunchCsv(const QString& fileName, const QList<PunchRow>& rows, const QList<PunchLossRow>& losses,
                   QString* errorText)
{
    QSaveFile file(fileName);
    // The steps short-circuit: a failed open or write never reaches commit(), which is what puts
    // the new content in place of an existing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(PunchCsvText(rows, losses).toUtf8()) < 0 || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace tv
