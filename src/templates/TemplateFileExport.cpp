#include "templates/TemplateFileExport.h"

#include <QFile>

namespace tv {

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
    const QChar comma = QLatin1Char(',');
    for (const TUserNodeData& row : rows) {
        bool isNumber = false;
        const int userId = row.UserID.trimmed().toInt(&isNumber, 10);
        if (!isNumber) {
            result.error = QStringLiteral("'%1' is not a valid integer value").arg(row.UserID.trimmed());
            return result;
        }
        if (progress)
            progress(userId);
        const QString line =
            row.UserID + comma + row.Template + comma + row.Authority + comma + row.Reject + comma + row.TimeZone;
        const QByteArray bytes = line.toLatin1() + "\r\n";
        if (file.write(bytes) != bytes.size()) {
            result.error = file.errorString();
            return result;
        }
        ++result.written;
    }
    result.ok = true;
    return result;
}

TemplateExportResult ExportTemplatesToFile(const QString& path, const std::vector<TUserNodeData>& rows,
                                           const TemplateExportProgress& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TemplateExportResult result;
        result.error = file.errorString();
        return result;
    }
    TemplateExportResult result = ExportTemplateRows(file, rows, progress);
    file.close();
    if (result.ok && file.error() != QFileDevice::NoError) {
        result.ok = false;
        result.error = file.errorString();
    }
    return result;
}

} // namespace tv
