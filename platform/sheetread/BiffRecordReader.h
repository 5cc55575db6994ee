#pragma once
// The records of a BIFF8 stream (the "Workbook" stream of an Excel 97-2003
// file): a 2-byte type, a 2-byte length and that many bytes. A record that
// runs past the stream's end is damage, not the end of the stream.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace tv {

struct BiffRecord {
    quint16 type = 0;
    QByteArrayView data;
};

class BiffRecordReader {
public:
    static constexpr quint16 Continue = 0x003C;

    explicit BiffRecordReader(const QByteArray& stream) : m_stream(stream) {}

    // False when the stream is out of records, or damaged() when the next
    // one does not fit in it.
    bool next(BiffRecord* record);
    // The CONTINUE records that follow the current record, consumed: a record
    // longer than 8,224 bytes (a long text) goes on in them.
    QList<QByteArrayView> continuations();
    bool seek(qint64 offset);
    bool damaged() const { return m_damaged; }

private:
    bool header(qint64 at, quint16* type, quint16* length) const;

    const QByteArray& m_stream;
    qint64 m_position = 0;
    bool m_damaged = false;
};

} // namespace tv
