#pragma once
// Unpacking an update archive over the program folder. Every entry is checked
// first: one that would land outside the folder (a path climbing out, a link
// leading out or through another link) refuses the whole archive before
// anything is written. Files are written beside their targets under temporary
// names and then renamed over them, the replaced ones kept aside until all are
// in place: a damaged archive or a file that cannot be replaced leaves the
// folder as it was, and no file is ever left half written.

#include <QString>
#include <QStringList>

namespace tv {

struct ExtractResult {
    bool ok = false;
    QString message;         // "Error: ..." when not ok
    QStringList notReplaced; // the entry that could not be put in place
};

constexpr qint64 DefaultMaxExpandedBytes = qint64(1) << 30;

// Why an entry name is refused, empty when it is a safe relative path.
QString UnsafeEntryReason(const QString& name);

ExtractResult ExtractUpdateArchive(const QString& archivePath, const QString& baseFolder,
                                   qint64 maxExpandedBytes = DefaultMaxExpandedBytes);

} // namespace tv
