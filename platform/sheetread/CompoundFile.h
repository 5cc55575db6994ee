#pragma once
// The streams of a compound file (OLE2, "Compound File Binary"), the container
// of Excel 97-2003 workbooks: header, FAT with its DIFAT, directory, mini
// stream. Nothing the file declares is trusted: every sector number is checked
// against the file, every chain is followed at most as many steps as the file
// has sectors, and a stream is only as long as the sectors that hold it, so
// memory and time follow the file's size whatever it declares.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tv {

class CompoundFile {
public:
    // False when `bytes` is no compound file or its header, FAT or directory
    // is damaged; `problem` says what, in a few words.
    bool open(QByteArray bytes, QString* problem);

    // The stream named `name` (without regard to case) of the file's storages;
    // nullopt when there is none or it cannot be read whole (`problem` says which).
    std::optional<QByteArray> stream(const QString& name, QString* problem) const;
    bool hasStream(const QString& name) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };

    const Entry* findStream(const QString& name) const;
    // The sectors of the chain starting at `start`: at most `maxSectors`, and
    // the chain must not end before `needed` of them.
    bool chain(const QList<quint32>& table, quint32 start, qsizetype sectorCount, qsizetype needed,
               qsizetype maxSectors, QList<quint32>* sectors) const;
    // `size` bytes from the chain at `start` of `table`, whose sectors of
    // `sectorSize` bytes lie one after the other from `sectors`.
    std::optional<QByteArray> gather(const QList<quint32>& table, quint32 start, quint64 size, const char* sectors,
                                     qsizetype sectorSize, qsizetype sectorCount, const char* tooLong,
                                     QString* problem) const;
    // `size` bytes of the chain at `start` of the big (FAT) sectors.
    std::optional<QByteArray> readBig(quint32 start, quint64 size, QString* problem) const;
    std::optional<QByteArray> readMini(quint32 start, quint64 size, QString* problem) const;
    const char* sector(quint32 index) const;

    QByteArray m_bytes; // padded to whole sectors
    qsizetype m_sectorSize = 512;
    qsizetype m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFatSector = 0;
    QList<quint32> m_fat;
    QList<Entry> m_entries; // the root entry first
};

} // namespace tv
