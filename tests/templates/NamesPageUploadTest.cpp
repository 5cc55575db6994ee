// The per-user commands started from the names pages against an emulated
// terminal, on both engines: a name is no machine's copy, so its selection
// names the employee's latest stored template, and the upload sends that one.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "operations/TDM_Functions.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "terminal/TemplateText.h"

#include "EmployeeListFixture.h"
#include "EmulatedMachines.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Three different template texts, so the comparison with the terminal's record at the end shows
// which stored row the upload sent.
const QString kOld = QStringLiteral("0A1B2C3D4E5F607182");
const QString kOther = QStringLiteral("111111111111111111");
const QString kNew = QStringLiteral("A1A2A3A4A5A6A7A8A9");

} // namespace

class NamesPageUploadTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }
    // Runs after each data row, so that no pooled connection to that row's database stays open
    // when the next row starts.
    void cleanup() { ClosePooledConnections(); }

    void uploadSendsTheLatestTemplate_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("node");
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: Employee Names", engine) << engine << int(EmployeeListNode::EmployeeNames);
            QTest::addRow("%s: Enrolled", engine) << engine << int(EmployeeListNode::Enrolled);
        }
        QTest::addRow("sqlite: Not Enrolled") << "sqlite" << int(EmployeeListNode::NotEnrolled);
    }
    void uploadSendsTheLatestTemplate()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(int, node);
        // The sign of the machine ID decides the node: employee 7's first row is on machine 3 for
        // Employee Names and Enrolled, and on -3, unassigned, for Not Enrolled.
        const bool enrolled = node != int(EmployeeListNode::NotEnrolled);
        // Employee 7: his oldest row gets the new template last; the row with
        // the highest ID holds another one.
        QVERIFY(addTemplate(cs, 7, enrolled ? 3 : -3, kOld, 1, 100, 0));
        QVERIFY(addTemplate(cs, 7, -4, kOther, 1, 100, 0));
        // The row inserted first becomes the one changed last while its ID stays the lower one, so
        // choosing by highest ID would send kOther. Authority 3, Reject 50 and TimeZone 2 differ
        // from the inserted 1, 100 and 0, which shows that these values come from the same row as
        // the template.
        QVERIFY(ExecuteSql(cs,
                           QStringLiteral("UPDATE Templates SET Template=?, Authority=3, Reject=50, TimeZone=2 "
                                          "WHERE UserID=7 AND MachineID=?"),
                           {kNew, enrolled ? 3 : -3}));
        QVERIFY(addName(cs, 7, QStringLiteral("Ann Smith")));

        EmployeeListModel model(EmployeeListKind::Names);
        EmployeeNamesLoader loader;
        QVERIFY(loader.LoadEmployeeNames(cs, EmployeeListNode(node), 1, model, {}));
        QCOMPARE(model.count(), 1);
        model.checkAll();
        const QStringList pairs = model.CollectSelectedRows();
        // The pair is user ID and machine ID; the 0 names no machine, which leaves it to the
        // upload to find the template.
        QCOMPARE(pairs, QStringList{QStringLiteral("7,0")});

        TestContext ctx(cs);
        EmulatedMachines machines;
        emu::EmulatedTerminal& terminal = machines.addTerminal();
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int machineId = machines.addMachineRow(cs, 0, QStringLiteral("Door"));
        TDM_HandPunch session(BuiltRsiLibrary());
        session.Timings = TerminalTimings{0, 0, 5};
        TDM_Functions functions(session, ctx.context());
        QVERIFY2(functions.OpenMachineSession(machineId, error), qPrintable(error));
        QString text;
        const bool sent = functions.UploadSelectedTemplates(machineId, pairs, {}, text);
        // The session is closed before the result is checked, because a failing QVERIFY2 returns
        // from the function at once.
        functions.CloseMachineSession();
        QVERIFY2(sent, qPrintable(text));
        // Read from the emulated terminal itself, so the checks cover what arrived there and not
        // just what the upload reported.
        const std::optional<emu::EmulatedUser> user = terminal.user(QStringLiteral("7"));
        QVERIFY(user.has_value());
        QCOMPARE(TemplateBytesToText(user->templ.data()), kNew);
        QCOMPARE(int(user->authority), 3);
        QCOMPARE(int(user->reject), 50);
        QCOMPARE(int(user->timeZone), 2);
    }
};

QTEST_GUILESS_MAIN(NamesPageUploadTest)
#include "NamesPageUploadTest.moc"
