#include "operations/PunchCsv.h"

#include "terminal/PunchLogRecords.h"

#include <QSaveFile>
#include <QStringList>

#include <functional>

namespace tv {

namespace {

const char* const kHeader = "MachineID,Machine,Sequence,UserID,Name,Time,Kind,Flags,PolledAt\r\n";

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
QString csvLine(const PunchRow& row)
{
    return QStringList{QString::number(row.machineId),
                       csvField(row.machineName),
                       QString::number(row.sequence),
                       row.userId ? QString::number(*row.userId) : QString(),
                       csvField(row.fullName),
                       row.punchTime,
                       PunchKindName(row.kind),
                       QString::number(row.flags),
                       row.polledAt}
               .join(QLatin1Char(','))
           + QStringLiteral("\r\n");
}

// Writes the header and lets `lines` write the rest through `writeLine`;
// the file is committed only when every write succeeded.
bool writeCsvFile(const QString& fileName,
                  const std::function<bool(const std::function<bool(const PunchRow&)>& writeLine)>& lines,
                  QString* errorText)
{
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly) && file.write(kHeader) >= 0;
    if (written)
        written = lines([&file](const PunchRow& row) { return file.write(csvLine(row).toUtf8()) >= 0; });
    if (!written || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString PunchCsvText(const QList<PunchRow>& rows)
{
    QString text = QString::fromLatin1(kHeader);
    for (const PunchRow& row : rows)
        text += csvLine(row);
    return text;
}

bool WritePunchCsv(const QString& fileName, const QList<PunchRow>& rows, QString* errorText)
{
    return writeCsvFile(
        fileName,
        [&rows](const std::function<bool(const PunchRow&)>& writeLine) {
            for (const PunchRow& row : rows)
                if (!writeLine(row))
                    return false;
            return true;
        },
        errorText);
}

bool WriteStoredPunchCsv(const QString& fileName, const QString& connectionString, const PunchQuery& query,
                         int* written, QString* errorText)
{
    int count = 0;
    QString readError;
    const bool ok = writeCsvFile(
        fileName,
        [&](const std::function<bool(const PunchRow&)>& writeLine) {
            return ForEachPunch(
                connectionString, query,
                [&](const PunchRow& row) {
                    if (!writeLine(row))
                        return false;
                    ++count;
                    return true;
                },
                &readError);
        },
        errorText);
    if (!ok && !readError.isEmpty() && errorText)
        *errorText = readError;
    if (written)
        *written = count;
    return ok;
}

} // namespace tv
