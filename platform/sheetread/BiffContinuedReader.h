#pragma once
// Reads the data of a BIFF8 record together with its CONTINUE records as one
// sequence of bytes. Text is the exception: where the characters of a string
// go on in the next record, that record starts with a byte saying whether
// they are stored as one byte or two each.

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tv {

class BiffContinuedReader {
public:
    BiffContinuedReader(QByteArrayView first, const QList<QByteArrayView>& rest);

    bool atEnd();
    bool u8(quint8* value);
    bool u16(quint16* value);
    bool u32(quint32* value);
    bool skip(quint64 count);
    // A Unicode string: its character count (2 bytes, or 1 with
    // `shortLength`), option flags, the characters, and the formatting runs
    // and phonetic data that may follow (skipped). False when the data ends
    // before the string does.
    bool unicodeString(QString* text, bool shortLength = false);

private:
    // Moves to the next part when the current one is used up; false at the end.
    bool ensureByte();

    QList<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qsizetype m_offset = 0;
};

} // namespace tv
