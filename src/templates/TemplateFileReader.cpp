/*
 * Turns the bytes of a file or device into decoded lines, holding one block of input at a time.
 * open() or setDevice() supplies the source, then callers alternate hasMore() and next(); both go
 * through fill(), which calls readBlock() once the buffer is used up. hasMore() must come before
 * each next(), because it drops the LF of a CR LF pair that next() leaves behind. End and failure
 * both show as false, and only the error text tells them apart.
 */
#include "templates/TemplateFileReader.h"

#include "SheetText.h"

#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {

constexpr qint64 kBlockBytes = 64 * 1024;

} // namespace

TemplateFileReader::TemplateFileReader() = default;
TemplateFileReader::~TemplateFileReader() = default;

QString TemplateFileReader::notRegularText(const QString& path)
{
    return QStringLiteral("\"%1\" is not a regular file; a template file is a text file.").arg(path);
}

QString TemplateFileReader::tooLargeText(const QString& path)
{
    return QStringLiteral("The file \"%1\" is larger than %2 MB; a template file holds one short line per employee.")
        .arg(path)
        .arg(maxFileBytes / (1024 * 1024));
}

bool TemplateFileReader::open(const QString& path)
{
    m_path = path;
    m_error.clear();
    // Opened without waiting (a pipe would block until a writer comes) and
    // checked on the open handle, so the file read is the file checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The plain descriptor call yields no Qt message, so a second open through QFile is made just
    // for its errorString().
    if (fd < 0) {
        QFile probe(path);
        probe.open(QIODevice::ReadOnly);
        m_error = probe.errorString();
        return false;
    }
    struct stat info {};
    // A folder can be opened read-only, so the file type has to be tested here as well as the open
    // result.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_error = notRegularText(path);
        return false;
    }
    if (info.st_size > maxFileBytes) {
        ::close(fd);
        m_error = tooLargeText(path);
        return false;
    }
    // Non-blocking mode was wanted only for the open itself; it is cleared so that later reads
    // behave normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it; until then each failing path has to
    // close it itself.
    if (!m_file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    m_device = m_file.get();
    return true;
}

// The device stays the caller's and must outlive the reading. Position, byte count and mark state
// are not reset, so one reader serves one source.
void TemplateFileReader::setDevice(QIODevice& device)
{
    m_device = &device;
    m_error.clear();
}

bool TemplateFileReader::readBlock()
{
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    const qint64 read = m_device ? m_device->read(block.data(), block.size()) : -1;
    if (read < 0) {
        m_error = m_device ? m_device->errorString() : QStringLiteral("No file to read.");
        return false;
    }
    if (read == 0)
        return false;
    block.truncate(read);
    m_bytesRead += read;
    // Counts raw bytes before any conversion, which also covers devices and files that grow after
    // open() checked their size. The block that crosses the limit is dropped whole.
    if (m_bytesRead > maxFileBytes) {
        m_error = tooLargeText(m_path.isEmpty() ? QStringLiteral("(device)") : m_path);
        return false;
    }
    if (!m_started) {
        m_started = true;
        int bomLength = 0;
        switch (DetectTextBom(block, &bomLength)) {
        case TextBom::Utf8: m_utf8 = true; break;
        case TextBom::Utf16LE: m_utf16 = std::make_unique<QStringDecoder>(QStringConverter::Utf16LE); break;
        case TextBom::Utf16BE: m_utf16 = std::make_unique<QStringDecoder>(QStringConverter::Utf16BE); break;
        case TextBom::None: break;
        }
        // UTF-16 blocks are converted to UTF-8 below, so their lines must be decoded as UTF-8 too.
        m_utf8 = m_utf8 || m_utf16;
        block.remove(0, bomLength);
    }
    // The decoder is kept between blocks because a character may be split across two of them.
    m_buffer = m_utf16 ? QString(m_utf16->decode(block)).toUtf8() : std::move(block);
    m_pos = 0;
    return true;
}

bool TemplateFileReader::fill()
{
    // Loops because a block can come out empty, for example when it held only the byte-order mark.
    while (m_pos >= m_buffer.size()) {
        if (m_end || failed())
            return false;
        if (!readBlock()) {
            m_buffer.clear();
            m_pos = 0;
            m_end = true;
            return false;
        }
    }
    return true;
}

bool TemplateFileReader::hasMore()
{
    while (fill()) {
        if (!m_skipLf)
            return true;
        m_skipLf = false;
        if (m_buffer.at(m_pos) == '\n')
            ++m_pos;
    }
    return false;
}

QString TemplateFileReader::next(bool& overlong, bool& nul)
{
    QByteArray line;
    overlong = false;
    while (fill()) {
        qsizetype end = m_pos;
        while (end < m_buffer.size() && m_buffer.at(end) != '\n' && m_buffer.at(end) != '\r')
            ++end;
        // With 1000 bytes kept from the previous block and 100 more here, room is 24: 24 bytes are
        // added and the line is overlong. Scanning goes on to the line end, so the next call
        // starts on a new line.
        const qsizetype room = maxLineBytes - line.size();
        const qsizetype length = end - m_pos;
        line.append(m_buffer.constData() + m_pos, std::min(room, length));
        overlong = overlong || length > room;
        if (end < m_buffer.size()) {
            // The LF may lie in the next block, so it is only noted here. For "A", CR, LF at the
            // end of a file, hasMore() swallows the LF and reports no extra empty line.
            m_skipLf = m_buffer.at(end) == '\r';
            m_pos = end + 1;
            break;
        }
        m_pos = end;
    }
    nul = line.contains('\0');
    if (m_utf8)
        return QString::fromUtf8(line);
    return DecodeTextFile(line);
}

int CountTemplateFileLines(const QString& path, QString* errorText)
{
    TemplateFileReader reader;
    if (!reader.open(path)) {
        if (errorText)
            *errorText = reader.errorText();
        return -1;
    }
    int lines = 0;
    bool overlong = false, nul = false;
    while (reader.hasMore()) {
        reader.next(overlong, nul);
        ++lines;
    }
    // The loop also ends on a read failure, so a partial count must not be returned as the result.
    if (reader.failed()) {
        if (errorText)
            *errorText = reader.errorText();
        return -1;
    }
    return lines;
}

} // namespace tv
