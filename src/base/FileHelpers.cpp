#include "base/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tv {

bool MakeUniqueFileName(QString& path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.trimmed().isEmpty()) {
        path.clear();
        return false;
    }
    qint64 counter = 1;
    while (QFileInfo::exists(path)) {
        const QFileInfo info(path);
        QString name = info.completeBaseName();
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // A name that already ends in "_XXXX" continues from that counter.
        if (name.size() > 4 && name.at(name.size() - 5) == QLatin1Char('_')) {
            bool isHex = false;
            const qint64 number = name.right(4).toLongLong(&isHex, 16);
            if (isHex) {
                counter = number + 1;
                name.chop(5);
            }
        }
        const QString folder = path.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString();
        path = folder + name + QLatin1Char('_') + QStringLiteral("%1").arg(counter, 4, 16, QLatin1Char('0')).toUpper()
               + suffix;
        ++counter;
    }
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::NewOnly | QIODevice::WriteOnly);
}

QString MakeTempFileName(const QString& prefix, const QString& extension, const QString& inFolder)
{
    QString start = prefix.trimmed();
    if (start.isEmpty())
        start = QStringLiteral("temp");
    start = start.left(4);
    const QString folder = inFolder.isEmpty() ? QDir::tempPath() : QDir(inFolder).absolutePath();
    for (qint64 counter = 1;; ++counter) {
        const QString path = folder + QLatin1Char('/') + start + QLatin1Char('_') + QString::number(counter)
                             + QLatin1Char('.') + extension;
        if (!QFileInfo::exists(path))
            return path;
    }
}

int CountFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return 0;
    int lines = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '\n') {
            ++lines;
        } else if (c == '\r') {
            ++lines;
            if (i + 1 < data.size() && data.at(i + 1) == '\n')
                ++i;
        }
    }
    const char last = data.back();
    if (last != '\n' && last != '\r')
        ++lines;
    return lines;
}

} // namespace tv
