#pragma once
// One updater per program folder: a second "Check for Update" while the
// updater's window is up must not start another download over the same files.

#include <QLockFile>
#include <QString>

#include <memory>

namespace tv {

class UpdaterInstance {
public:
    // The mark of the updater at `updaterPath`, per user and program folder.
    explicit UpdaterInstance(const QString& updaterPath);
    ~UpdaterInstance();

    // True when this process now holds the mark; false while another updater of
    // the same program folder runs.
    bool acquire();
    QString lockFilePath() const { return m_path; }

    // Told to the operator when the second one ends.
    static QString alreadyRunningText();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tv
