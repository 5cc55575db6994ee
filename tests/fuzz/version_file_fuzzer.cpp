// The version file latest.txt from the update server: any bytes give a
// decision (never a crash), and a file the system writes reads back.
#include "update/VersionFile.h"
#include "updater/ServerVersionDecision.h"

#include "FuzzSupport.h"

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const ServerVersionDecision decision = DecideServerVersion(true, content, QStringLiteral("1.0.0.1"));
    require(!(decision.newVersion && decision.errorFlag), "a new version is not an error");
    const QStringList lines = SplitTextLines(content);
    for (const QString& line : lines) {
        qint64 value = 0;
        TryParseWholeNumber(line, value);
    }

    // Fields without line breaks come back from the file built of them.
    tv::fuzz::Input input(data, size);
    const auto field = [&input]() -> QString {
        QString text = QString::fromLocal8Bit(input.until('\x01'));
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        return text;
    };
    const QString version = field();
    const QString notes = field();
    const QString address = field();
    const qint64 bytes = qint64(size) * 7919;
    const QStringList read = SplitTextLines(BuildVersionFile(version, notes, bytes, address));
    require(read.size() >= 3 && read.at(0) == version && read.at(1) == notes, "version file round trip",
            read.join(QLatin1Char('|')));
    qint64 parsed = 0;
    require(TryParseWholeNumber(read.at(2), parsed) && parsed == bytes, "the size reads back", read.value(2));
    require(read.value(3) == address, "the address reads back", read.value(3));
    return 0;
}
