#pragma once
// Unpacking an update archive over the program folder. Every entry is checked
// first: one that would land outside the folder refuses the whole archive
// before anything is written. Files are written beside their targets under
// temporary names and then renamed over them, so a damaged archive changes
// nothing and no file is ever left half written.

#include <QString>
#include <QStringList>

namespace tv {

struct ExtractResult {
    bool ok = false;
    QString message;         // "Error: ..." when not ok
    QStringList notReplaced; // entries that could not be put in place
};

constexpr qint64 DefaultMaxExpandedBytes = qint64(1) << 30;

// Why an entry name is refused, empty when it is a safe relative path.
QString UnsafeEntryReason(const QString& name);

ExtractResult ExtractUpdateArchive(const QString& archivePath, const QString& baseFolder,
                                   qint64 maxExpandedBytes = DefaultMaxExpandedBytes);

} // namespace tv
