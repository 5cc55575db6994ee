#pragma once
// Keeps a terminal from being worked by two runs at once: the command line,
// a desk, or several of them sharing one system database. Held for one
// machine from before its session opens until after it closes; a second run
// finds the machine busy and is told who holds it.
//
// PostgreSQL: a session advisory lock on a connection of the lock's own (the
// server drops it when that process or connection dies, and the connection is
// never opened again behind the holder's back, so a lost lock stays lost). SQLite: an flock on a file
// per machine in a folder beside the database file (the kernel drops it when
// the holder dies, whatever became of its process ID). Within one process a
// table of held machines serves every engine.

#include <QString>

#include <memory>

namespace tv {

class SqlSession;

class MachineLock {
public:
    // Tries to take the machine at once; never waits.
    MachineLock(const QString& connectionString, int machineId);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    bool held() const { return m_held; }
    // Why the machine was not taken: "Machine is busy: ..." when another run
    // holds it, otherwise the reason the lock could not be checked.
    const QString& failureText() const { return m_failureText; }

    // Whether the lock is still ours: asked before every step that talks to
    // the terminal or writes. A lock found lost (its connection ended, the
    // server restarted, its file removed) stays lost; `why` gets lostText().
    bool stillHeld(QString* why = nullptr);
    bool lost() const { return m_lost; }
    const QString& lostText() const { return m_lostText; }

private:
    bool lockFile(const QString& databaseFile);
    bool lockAdvisory();
    void release();

    QString m_connectionString;
    int m_machineId = 0;
    bool m_held = false;
    bool m_lost = false;
    QString m_lostText;
    bool m_inProcess = false;
    int m_fd = -1;
    std::unique_ptr<SqlSession> m_session;
    QString m_failureText;
};

} // namespace tv
