#pragma once
// The mark that lets only one instance of an installed program run per user:
// a lock file named after the program file and its folder, and a local socket
// on which a second start asks the running instance to come to the front.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tv {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `markName` names what may run once (see MarkNameOf); the mark is per user.
    explicit SingleInstance(const QString& markName, QObject* parent = nullptr);

    // The mark of one installation: the program file's name in upper case and
    // a digest of its folder, so another installation of the same program
    // (another program folder) has a mark of its own. Links are resolved, so
    // two paths to the same folder give the same mark.
    static QString MarkNameOf(const QString& programFilePath);
    ~SingleInstance() override;

    // True when this process now holds the mark; false when another instance does.
    bool acquire();
    bool isHeld() const { return m_held; }
    // Asks the running instance to show its main window; false when it did not answer.
    bool activateRunningInstance(int timeoutMs = 2000) const;
    // Gives the mark up (before a restart starts the new process).
    void release();

    QString lockFilePath() const;
    QString serverName() const;

signals:
    // A second start asked this instance to come to the front.
    void activationRequested();

private:
    QString m_markName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_held = false;
};

} // namespace tv
