/*
 * Takes one menu file through reading, parsing, encoding and saving, and reports the result as an
 * outcome with a message. Problems with the files themselves return early and leave an older .BIN
 * alone; a fault in the menu text meets at one place that removes it. The outcome starts as
 * FileError, so the early returns set just the message.
 */
#include "FkeyConverter.h"

#include "FkeyBlock.h"
#include "FkeyMenuParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tv {

QString FkeyConverter::binPathFor(const QString& textPath)
{
    const QFileInfo info(textPath);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is part of the name: "a.b.txt" gives "a.b.BIN", but ".menu" gives
    // ".menu.BIN".
    if (dot > 0)
        name.truncate(dot);
    return QDir(info.path()).filePath(name + QStringLiteral(".BIN"));
}

FkeyConverter::Result FkeyConverter::convertFile(const QString& textPath)
{
    Result r;
    r.binPath = binPathFor(textPath);
    const QFileInfo in(textPath);
    if (in.isDir()) {
        r.message = QStringLiteral("\"%1\" is a folder, not a menu file").arg(textPath);
        return r;
    }
    // Without this test a menu named X.BIN would be its own output and be removed or overwritten
    // below.
    if (QFileInfo(r.binPath).absoluteFilePath() == in.absoluteFilePath()) {
        r.message = QStringLiteral(
                        "\"%1\" already has the .BIN name the converter writes; give the menu text another extension")
                        .arg(textPath);
        return r;
    }
    QFile file(textPath);
    if (!file.open(QIODevice::ReadOnly)) {
        r.message = QStringLiteral("cannot read \"%1\": %2").arg(textPath, file.errorString());
        return r;
    }
    // The one extra byte tells a file of exactly the maximum size from a larger one without
    // reading the rest.
    const QByteArray text = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        r.message = QStringLiteral("cannot read \"%1\": %2").arg(textPath, file.errorString());
        return r;
    }
    file.close();

    FkeyMenuError fault;
    QString blockError;
    QByteArray block;
    if (text.size() > MaxFileSize) {
        // Names the line on which the limit is passed: the line ends within the first MaxFileSize
        // bytes, plus one.
        fault.line = int(text.left(MaxFileSize).count('\n')) + 1;
        fault.message = QStringLiteral("the file is larger than %1 bytes; a menu is far smaller").arg(MaxFileSize);
    } else if (FkeyMenuParser::parse(text, &r.menu, &fault)) {
        block = FkeyBlock::encode(r.menu, &blockError);
        if (block.isEmpty())
            fault.message = blockError;
    }
    // A successful encode returns a full block, so an empty one here stands for an oversized file,
    // a parse fault or a refused menu.
    if (block.isEmpty()) {
        QFile::remove(r.binPath);
        r.outcome = Outcome::MalformedMenu;
        r.message = QStringLiteral("%1:%2: %3").arg(textPath).arg(fault.line).arg(fault.message);
        return r;
    }

    // QSaveFile writes to a temporary file and puts it in place at commit; leaving before that
    // discards it.
    QSaveFile out(r.binPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(block) != block.size() || !out.commit()) {
        r.message = QStringLiteral("cannot write \"%1\": %2").arg(r.binPath, out.errorString());
        return r;
    }
    r.outcome = Outcome::Converted;
    return r;
}

} // namespace tv
