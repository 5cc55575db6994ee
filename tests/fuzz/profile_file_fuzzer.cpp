// The settings file: any file reads without harm, and writing one key gives
// that value back and leaves every other key's value as it was.
#include "base/ProfileFile.h"

#include "FuzzSupport.h"

#include <QMap>
#include <QPair>

using namespace tv;
using tv::fuzz::require;

namespace {

using Values = QMap<QPair<QString, QString>, QString>;

// Names are compared without regard to the case of ASCII letters only.
QString asciiLower(const QString& name)
{
    // Trimmed as the file trims names: ASCII blanks of the UTF-8 bytes.
    QString lower = QString::fromUtf8(name.toUtf8().trimmed());
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return lower;
}

// Every value the file shows, by lower-case section and key (a bounded number).
Values valuesOf(const ProfileFile& file)
{
    Values values;
    for (const QString& section : file.sectionNames().mid(0, 16))
        for (const QString& key : file.keyNames(section).mid(0, 16))
            if (const auto value = file.readValue(section, key))
                values.insert({asciiLower(section), asciiLower(key)}, *value);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static tv::fuzz::ScratchFile scratch(QStringLiteral("settings.ini"));
    tv::fuzz::Input input(data, size);
    const QString section = QString::fromUtf8(input.until('\x01'));
    const QString key = QString::fromUtf8(input.until('\x01'));
    const QString value = QString::fromUtf8(input.until('\x01'));
    ProfileFile file(scratch.write(input.rest()));

    file.readInteger(section, key, 7);
    file.readBool(section, key, true);
    const Values before = valuesOf(file);
    if (!file.writeString(section, key, value))
        return 0;
    const auto read = file.readValue(section, key);
    require(read && *read == value, "a written value reads back",
            section + QLatin1Char('/') + key + QLatin1Char('=') + value);

    Values after = valuesOf(file);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key().first == asciiLower(section) && it.key().second == asciiLower(key))
            continue;
        require(after.value(it.key()) == it.value(), "writing one key leaves the others",
                it.key().first + QLatin1Char('/') + it.key().second);
    }
    return 0;
}
