#pragma once
// The desk's context over a throwaway program folder, as start-up makes it.

#include "app/DeskContext.h"

#include "TestContext.h"

namespace tv::test {

class DeskTestContext {
public:
    DeskTestContext() { m_desk.App = m_program.context(); }
    DeskTestContext(const DeskTestContext&) = delete;
    DeskTestContext& operator=(const DeskTestContext&) = delete;

    DeskContext& desk() { return m_desk; }
    AppContext& app() { return m_desk.App; }
    AppContext* operator->() { return &m_desk.App; }
    QString filePath(const QString& relative) const { return m_program.filePath(relative); }

private:
    TestContext m_program;
    DeskContext m_desk;
};

} // namespace tv::test
