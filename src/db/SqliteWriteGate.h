#pragma once
// The writers of one SQLite file within this process take turns here: the
// threads of a parallel run wait in line for the file instead of polling
// SQLite's busy handler against each other, where one of them can lose every
// round until its busy time-out runs out. Other processes still meet SQLite's
// own busy time-out. A thread may enter again while it holds the turn.

#include <QString>

class QRecursiveMutex;

namespace tv {

class SqliteWriteGate {
public:
    // How long a writer waits for its turn before the file counts as busy: far
    // longer than SQLite's busy time-out, since a whole run's writers may be
    // in line before it, each for one short transaction.
    static constexpr int WaitMs = 120000;

    SqliteWriteGate() = default;
    ~SqliteWriteGate() { leave(); }
    SqliteWriteGate(const SqliteWriteGate&) = delete;
    SqliteWriteGate& operator=(const SqliteWriteGate&) = delete;

    // Waits for the file's turn up to `waitMs`; false when it did not come.
    bool enter(const QString& fileName, int waitMs = WaitMs);
    void leave();
    bool held() const { return mutex_ != nullptr; }

private:
    QRecursiveMutex* mutex_ = nullptr;
};

} // namespace tv
