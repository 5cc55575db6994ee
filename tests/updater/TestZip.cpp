/*
 * Builds a ZIP file with libzip from a list of entries and reports failure as false. Names and
 * links are stored as given, with no check, so tests can make archives that an extractor has to
 * refuse.
 */
#include "TestZip.h"

#include <QFile>

#include <sys/stat.h>
#include <zip.h>

namespace tv::test {

bool WriteZip(const QString& path, const QList<ZipEntry>& entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index;
        if (e.name.endsWith(QLatin1Char('/')) && !e.symlink) {
            index = zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy when the archive is written.
            void* copy = malloc(size_t(qMax<qsizetype>(e.data.size(), 1)));
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(e.data.size()), 1);
            // A repeated name replaces the earlier entry instead of adding a second one.
            index = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0) {
            zip_discard(z);
            return false;
        }
        if (e.symlink || e.mode >= 0) {
            // Unix keeps the file mode in the upper 16 bits: 0755 becomes 0100755, shifted by 16.
            const zip_uint32_t mode = (e.symlink ? S_IFLNK | 0777 : S_IFREG | zip_uint32_t(e.mode));
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        }
    }
    return zip_close(z) == 0;
}

} // namespace tv::test
