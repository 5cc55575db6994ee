#pragma once
// Writes ZIP archives for the updater tests, including the malformed kinds a
// hostile or broken server could deliver.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tv::test {

struct ZipEntry {
    QString name;
    QByteArray data; // for a link: its target
    int mode = -1;   // Unix permission bits; -1: no Unix attributes
    bool symlink = false;
};

bool WriteZip(const QString& path, const QList<ZipEntry>& entries);

} // namespace tv::test
