#pragma once
// A settings file with the behaviour of a Windows initialisation (profile) file:
// "[Section]" headers and "Key=Value" lines, section and key names compared
// without regard to case, values taken verbatim (no quoting, escaping or list
// splitting), every other line of the file kept as it was when a key is
// written, and the file created by the first write. Each call reads the file
// afresh, so two programs sharing the file see each other's writes.

#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString& path() const { return m_path; }
    bool exists() const;

    // The value of a key, or nothing when the section or the key is absent.
    std::optional<QString> readValue(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A value that is not a whole number (after trimming blanks) reads as the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Booleans are integers: any number other than 0 is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Writes one key, creating the section or the file when missing. False when
    // the file cannot be read or written, or when a name or the value would not
    // fit on one line (line breaks, NUL, "=" or "[" in a key, "]" in a
    // section); the file is then left as it was.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    // Why the last write failed ("Permission denied", ...); empty after a write that worked.
    const QString& errorString() const { return m_error; }

    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

private:
    QString m_path;
    QString m_error;
};

} // namespace tv
