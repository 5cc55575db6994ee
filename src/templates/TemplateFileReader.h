#pragma once
// Reading a template file line by line, the one way the desk and vaneadmin
// read one: only a regular file, of at most maxFileBytes; lines end with
// CR LF, LF or CR and keep at most maxLineBytes bytes. A file starting with a
// byte-order mark is read as UTF-8 or UTF-16; without one each line is UTF-8
// when it is valid UTF-8, otherwise Windows-1252.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <memory>

class QIODevice;

namespace tv {

class TemplateFileReader {
public:
    static constexpr qint64 maxFileBytes = 32ll * 1024 * 1024;
    static constexpr int maxLineBytes = 1024;

    TemplateFileReader();
    ~TemplateFileReader();
    TemplateFileReader(const TemplateFileReader&) = delete;
    TemplateFileReader& operator=(const TemplateFileReader&) = delete;

    // Opens the file: refused (false, errorText()) when it is not a regular
    // file (a device, a pipe, a folder, also behind a link) or larger than
    // maxFileBytes, or cannot be opened.
    bool open(const QString& path);
    // Reads from a device opened by the caller, within the same bounds.
    void setDevice(QIODevice& device);

    // True when another line follows; false at the end or after a failure.
    bool hasMore();
    // The next line without its end. `overlong`: bytes beyond maxLineBytes
    // were skipped; `nul`: the line holds a NUL character.
    QString next(bool& overlong, bool& nul);

    // Reading stopped on a read error or on more bytes than maxFileBytes.
    bool failed() const { return !m_error.isEmpty(); }
    const QString& errorText() const { return m_error; }

    // The refusals, for the callers' messages and tests.
    static QString notRegularText(const QString& path);
    static QString tooLargeText(const QString& path);

private:
    bool fill();
    bool readBlock();

    std::unique_ptr<QFile> m_file;
    QIODevice* m_device = nullptr;
    QString m_path;
    QString m_error;
    QByteArray m_buffer; // UTF-8 (from a UTF-16 file) or the file's own bytes
    qsizetype m_pos = 0;
    qint64 m_bytesRead = 0;
    bool m_started = false;
    bool m_utf8 = false; // every line is UTF-8 (a mark said so, or the file is UTF-16)
    std::unique_ptr<QStringDecoder> m_utf16;
    bool m_skipLf = false; // a CR ended the last line: a LF right after it belongs to it
    bool m_end = false;
};

// The lines of a template file as the import reads them (a last line without
// its end counts); -1 and the reason when the file is refused or unreadable.
int CountTemplateFileLines(const QString& path, QString* errorText);

} // namespace tv
