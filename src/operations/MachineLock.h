#pragma once
// Keeps a terminal from being worked by two runs at once: the command line,
// a desk, or several of them sharing one system database. Held for one
// machine from before its session opens until after it closes; a second run
// finds the machine busy and is told who holds it.
//
// Two machine rows with the same address are one terminal: the lock is taken
// for the machine row and for its terminal's address.
//
// PostgreSQL: session advisory locks on the run's connection (the server
// drops them when that process or connection dies). SQLite: an flock on a
// file per machine and per address in a folder beside the database file's
// real path, whatever link or relative name reached it (the kernel drops it
// when the holder dies, whatever became of its process ID). Within one
// process a table of held locks serves every engine.

#include <QString>

#include <memory>
#include <optional>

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

private:
    // What one lock is taken on: a machine row or a terminal address.
    struct Key {
        int advisoryClass = 0;
        int advisoryId = 0;
        QString fileName; // in the lock folder
        QString name;     // in the table of this process
    };
    MachineLock(const QString& connectionString, Key key);
    void take();
    bool lockFile(const QString& databaseFile);
    bool lockAdvisory();
    void release();

    QString m_connectionString;
    Key m_key;
    QString m_inProcessName;
    std::unique_ptr<MachineLock> m_terminal; // the lock of the machine's terminal address
    bool m_held = false;
    int m_fd = -1;
    std::unique_ptr<SqlSession> m_session;
    QString m_failureText;
};

} // namespace tv
