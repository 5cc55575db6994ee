#pragma once
// The program's state for a test: a throwaway program folder (Data/, Skin/,
// System/, Updates/) with the context of a program installed there, and a
// scoped change of the system database.

#include "base/AppContext.h"

#include <QTemporaryDir>

namespace tv::test {

class TestContext {
public:
    // With `systemConnectionString` as the system database in use.
    explicit TestContext(const QString& systemConnectionString = QString());
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    AppContext& context() { return m_context; }
    operator AppContext&() { return m_context; }
    AppContext* operator->() { return &m_context; }

    QString folder() const; // with a trailing separator
    QString filePath(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    AppContext m_context;
};

// Points a context at another system database for the life of the object.
class ScopedSystemDatabase {
public:
    ScopedSystemDatabase(AppContext& context, const QString& connectionString);
    ~ScopedSystemDatabase();
    ScopedSystemDatabase(const ScopedSystemDatabase&) = delete;
    ScopedSystemDatabase& operator=(const ScopedSystemDatabase&) = delete;

private:
    AppContext& m_context;
    QString m_saved;
};

} // namespace tv::test
