#include "operations/PunchCsv.h"

#include "terminal/PunchLogRecords.h"

#include <QSaveFile>
#include <QStringList>

#include <functional>

namespace tv {

namespace {

const char* const kHeader = "MachineID,Machine,Sequence,UserID,Name,Time,Kind,Flags,PolledAt,Lost\r\n";

QString csvField(const QString& text)
{
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + value.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}

// One punch's line with its CR LF.
QString punchLine(const PunchRow& row)
{
    return QStringList{QString::number(row.machineId),
                       csvField(row.machineName),
                       QString::number(row.sequence),
                       row.userId ? QString::number(*row.userId) : QString(),
                       csvField(row.fullName),
                       row.punchTime,
                       PunchKindName(row.kind),
                       QString::number(row.flags),
                       row.polledAt,
                       QString()}
               .join(QLatin1Char(','))
           + QStringLiteral("\r\n");
}

QString lossLine(const PunchLossRow& loss)
{
    return QStringList{QString::number(loss.machineId),
                       csvField(loss.machineName),
                       QString(),
                       QString(),
                       QString(),
                       loss.detectedAt,
                       QStringLiteral("lost"),
                       QString(),
                       loss.detectedAt,
                       QString::number(loss.lost)}
               .join(QLatin1Char(','))
           + QStringLiteral("\r\n");
}

using LineWriter = std::function<bool(const QString& line)>;

// Writes the header and lets `lines` write the rest through the writer; the
// file is committed only when every write succeeded.
bool writeCsvFile(const QString& fileName, const std::function<bool(const LineWriter&)>& lines, QString* errorText)
{
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly) && file.write(kHeader) >= 0;
    if (written)
        written = lines([&file](const QString& line) { return file.write(line.toUtf8()) >= 0; });
    if (!written || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

bool writeLosses(const QList<PunchLossRow>& losses, const LineWriter& write)
{
    for (const PunchLossRow& loss : losses)
        if (!write(lossLine(loss)))
            return false;
    return true;
}

} // namespace

QString PunchCsvText(const QList<PunchRow>& rows, const QList<PunchLossRow>& losses)
{
    QString text = QString::fromLatin1(kHeader);
    for (const PunchRow& row : rows)
        text += punchLine(row);
    for (const PunchLossRow& loss : losses)
        text += lossLine(loss);
    return text;
}

bool WritePunchCsv(const QString& fileName, const QList<PunchRow>& rows, const QList<PunchLossRow>& losses,
                   QString* errorText)
{
    return writeCsvFile(
        fileName,
        [&](const LineWriter& write) {
            for (const PunchRow& row : rows)
                if (!write(punchLine(row)))
                    return false;
            return writeLosses(losses, write);
        },
        errorText);
}

bool WriteStoredPunchCsv(const QString& fileName, const QString& connectionString, const PunchQuery& query,
                         int* written, QString* errorText)
{
    int count = 0;
    QString readError;
    QList<PunchLossRow> losses;
    if (!ReadPunchLosses(connectionString, query, &losses, errorText))
        return false;
    const bool ok = writeCsvFile(
        fileName,
        [&](const LineWriter& write) {
            return ForEachPunch(
                       connectionString, query,
                       [&](const PunchRow& row) {
                           if (!write(punchLine(row)))
                               return false;
                           ++count;
                           return true;
                       },
                       &readError)
                   && writeLosses(losses, write);
        },
        errorText);
    if (!ok && !readError.isEmpty() && errorText)
        *errorText = readError;
    if (written)
        *written = count;
    return ok;
}

} // namespace tv
