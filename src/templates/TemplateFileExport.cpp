/*
 * Writes user records as comma-separated lines, either from rows in memory or straight from a
 * database query. Both ways go through writeFile, which creates the file and checks the close, and
 * writeLine, which checks and writes one record. A result starts with ok false and gets true only
 * after the last row, so an early return reports a failure. The count of written lines is kept in
 * that case too.
 */
#include "templates/TemplateFileExport.h"

#include "db/SqlSession.h"

#include <QFile>

namespace tv {

namespace {

// The five texts of a user record line, as the row holds them.
struct TemplateLineFields {
    QString UserID, Template, Authority, Reject, TimeZone;
};

// Writes one line; false with the reason in `result` when the UserID is not
// an integer or the write fails.
bool writeLine(QIODevice& file, const TemplateLineFields& row, const TemplateExportProgress& progress,
               TemplateExportResult& result)
{
    // The number serves as a check and for the progress call. The line itself gets the text
    // unchanged, so " 12 " reports 12 but is written with its spaces.
    bool isNumber = false;
    const int userId = row.UserID.trimmed().toInt(&isNumber, 10);
    if (!isNumber) {
        result.error = QStringLiteral("'%1' is not a valid integer value").arg(row.UserID.trimmed());
        return false;
    }
    if (progress)
        progress(userId);
    const QChar comma = QLatin1Char(',');
    const QString line =
        row.UserID + comma + row.Template + comma + row.Authority + comma + row.Reject + comma + row.TimeZone;
    const QByteArray bytes = line.toLatin1() + "\r\n";
    // A short write counts as a failure too, and the line is then not added to written.
    if (file.write(bytes) != bytes.size()) {
        result.error = file.errorString();
        return false;
    }
    ++result.written;
    return true;
}

// Creates the file, lets `write` fill it and reports a failed close.
TemplateExportResult writeFile(const QString& path, const std::function<TemplateExportResult(QFile&)>& write)
{
    QFile file(path);
    // Opened without QIODevice::Text, because the lines bring their own CR LF and Windows would
    // turn that into CR CR LF.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TemplateExportResult result;
        result.error = file.errorString();
        return result;
    }
    TemplateExportResult result = write(file);
    file.close();
    // QFile buffers its writes, so a full disk may show up only when close() flushes. An error
    // from `write` itself is kept and not replaced.
    if (result.ok && file.error() != QFileDevice::NoError) {
        result.ok = false;
        result.error = file.errorString();
    }
    return result;
}

QString textOf(const SqlResult& rows, int column)
{
    const QVariant value = rows.value(column);
    // A NULL column becomes an empty field, so the line keeps its four commas.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

QString ExportStatusText(int userId)
{
    return QStringLiteral("Exporting Record \"%1\" , Please wait ...").arg(userId);
}

QString ExportDoneText(const QString& path)
{
    return QStringLiteral("OK, Selected Templates Exported to file: \r\n\"") + path + QLatin1Char('"');
}

TemplateExportResult ExportTemplateRows(QIODevice& file, const std::vector<TUserNodeData>& rows,
                                        const TemplateExportProgress& progress)
{
    TemplateExportResult result;
    for (const TUserNodeData& row : rows)
        if (!writeLine(file, {row.UserID, row.Template, row.Authority, row.Reject, row.TimeZone}, progress, result))
            return result;
    // Reached for an empty list as well: the export succeeds with written 0 and an empty file.
    result.ok = true;
    return result;
}

TemplateExportResult ExportTemplatesToFile(const QString& path, const std::vector<TUserNodeData>& rows,
                                           const TemplateExportProgress& progress)
{
    return writeFile(path, [&](QFile& file) { return ExportTemplateRows(file, rows, progress); });
}

TemplateExportResult ExportBackupToFile(const QString& connectionString, int machineId, const QString& path,
                                        const TemplateExportProgress& progress)
{
    SqlSession session(connectionString);
    if (!session.isOpen()) {
        TemplateExportResult result;
        result.error = session.errorText();
        return result;
    }
    // The query runs before the file is created, so a failed connection or query leaves an
    // existing file of that name untouched.
    SqlResult rows =
        machineId == 0
            ? session.exec(QStringLiteral("SELECT UserID, Template, Authority, Reject, TimeZone FROM vTemplates"))
            : session.exec(
                QStringLiteral("SELECT UserID, Template, Authority, Reject, TimeZone FROM Templates WHERE MachineID=?"),
                {machineId});
    if (!rows.ok()) {
        TemplateExportResult result;
        result.error = rows.errorText();
        return result;
    }
    // The session and the result set belong to this function and stay alive while the lambda
    // fetches from them.
    return writeFile(path, [&](QFile& file) {
        TemplateExportResult result;
        while (rows.next())
            if (!writeLine(file, {textOf(rows, 0), textOf(rows, 1), textOf(rows, 2), textOf(rows, 3), textOf(rows, 4)},
                           progress, result))
                return result;
        result.ok = true;
        return result;
    });
}

} // namespace tv
