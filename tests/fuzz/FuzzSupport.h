#pragma once
// What the libFuzzer harnesses share: reading the input in pieces, a scratch
// file for parsers that read files, and the check that ends a run with a
// message when a property does not hold.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tv::fuzz {

// A property that must hold for every input: prints what failed and aborts,
// which libFuzzer reports as a crash with the input saved.
inline void require(bool holds, const char* what, const QString& detail = QString())
{
    if (holds)
        return;
    std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Takes the input apart: a byte at a time, or up to a separator.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : m_bytes(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    uint8_t byte() { return atEnd() ? 0 : uint8_t(m_bytes.at(m_at++)); }
    // The bytes up to the next `separator` (consumed) or the end.
    QByteArray until(char separator)
    {
        qsizetype end = m_bytes.indexOf(separator, m_at);
        if (end < 0)
            end = m_bytes.size();
        const QByteArray piece = m_bytes.mid(m_at, end - m_at);
        m_at = end + 1;
        return piece;
    }
    QByteArray rest()
    {
        const QByteArray piece = m_bytes.mid(m_at);
        m_at = m_bytes.size();
        return piece;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// One file in a folder of the process's own, rewritten for every input.
class ScratchFile {
public:
    explicit ScratchFile(const QString& name) : m_path(m_dir.filePath(name)) {}

    const QString& write(const QByteArray& bytes)
    {
        QFile file(m_path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                "the scratch file can be written", m_path);
        return m_path;
    }
    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace tv::fuzz
