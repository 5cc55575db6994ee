/*
 * Finds free file names and counts text lines. MakeUniqueFileName reserves its result by creating
 * the file, while MakeTempFileName only returns a path that was free when checked, so repeated
 * calls can return the same one until the caller creates it.
 */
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
    // Each round takes the current path apart again, so a counter added in one round is raised in
    // the next. For "log_0009.txt", "0009" is read as 9, the name is cut to "log" and the next
    // candidate is "log_000A.txt".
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
        // A bare file name stays bare, instead of gaining the "./" that info.path() would put in
        // front.
        const QString folder = path.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString();
        path = folder + name + QLatin1Char('_') + QStringLiteral("%1").arg(counter, 4, 16, QLatin1Char('0')).toUpper()
               + suffix;
        ++counter;
    }
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    QFile file(path);
    // NewOnly makes the open fail if another process has created the file since the check, so
    // existing content is not truncated.
    return file.open(QIODevice::NewOnly | QIODevice::WriteOnly);
}

QString MakeTempFileName(const QString& prefix, const QString& extension, const QString& inFolder)
{
    QString start = prefix.trimmed();
    if (start.isEmpty())
        start = QStringLiteral("temp");
    // Cut after trimming, so leading blanks do not use up the four characters.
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
    // A block at a time: the file is never held in memory as a whole.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    int lines = 0;
    bool afterCr = false; // a CR ended the last line: a LF right after it belongs to it
    char last = '\n';     // an empty file has no line
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read <= 0)
            break;
        for (qint64 i = 0; i < read; ++i) {
            const char c = block.at(i);
            if (c == '\n') {
                // In a CR LF pair the CR has already counted the line. The flag lives outside the
                // block loop, so a pair split between two blocks still counts once.
                if (!afterCr)
                    ++lines;
            } else if (c == '\r') {
                ++lines;
            }
            afterCr = c == '\r';
        }
        last = block.at(read - 1);
    }
    // Text after the last line end is a line too: "a\r\nb" counts 1 at the CR, skips the LF and
    // reaches 2 here.
    if (last != '\n' && last != '\r')
        ++lines;
    return lines;
}

} // namespace tv
