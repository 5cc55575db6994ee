// The commands of the lists' function menu and the off-line delete of whole
// machines in the main window, on both database engines: operations over the
// ticked employees against emulated terminals (upload to two machines,
// messages on an HP4K, names refused by an HP2K), the message rules, the
// duplicate repair before an upload from the Templates Backup page, the
// off-line unassign and whole-machine delete with their messages, and the
// shared progress window's Cancel.

#include "app/DeskApplication.h"
#include "app/ListCommands.h"
#include "app/OperationCommands.h"
#include "app/TFormMain.h"
#include "db/ConnectionPool.h"
#include "network/GroupPage.h"
#include "network/NetworkTreeView.h"
#include "operations/BatchRun.h"
#include "operations/TFormProgress.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/TemplateProgressWindow.h"

#include "../operations/EmulatedMachines.h"
#include "../templates/EmployeeListFixture.h"
#include "ControlByName.h"
#include "DeskTestContext.h"
#include "LoggedOnDesk.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");
// Exactly 40 characters, eight over the limit of 32. The part that fits ends in the middle of a
// word: "Please see the manager before yo".
const QString kMessage40 = QStringLiteral("Please see the manager before your shift");
} // namespace

// A test adds machine and template rows to its database, logs on, selects a tree node, ticks
// employees and triggers a menu item. The selection hook answers from m_confirmed and notes what
// was proposed; the batch hook runs the real operation against the emulated terminals and keeps
// the resulting rows. Checks then compare the dialogs, the terminals and the backup. Database,
// program and form are set up for each data row, but the terminals are shared by the whole class.
class ListCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases m_databases;
    std::unique_ptr<EmulatedMachines> m_machines; // 0, 1: HP2K; 2: HP4K with users 1 and 2
    std::unique_ptr<DeskTestContext> m_program;
    std::unique_ptr<TFormMain> m_form;
    QStringList m_proposed;  // what each selection dialog proposed
    QStringList m_captions;  // its window caption
    QStringList m_confirmed; // what the operator leaves checked; empty: Cancel
    // Stays empty when no batch window ran, which is how a test sees that a command stopped early.
    QList<TNodeLog> m_batchRows;
    QString m_batchCaption;

    // Usable only after logOn, as m_form is null until then.
    EmployeeLists& lists() { return m_form->employeeLists(); }

    void logOn(const QString& cs)
    {
        m_program = std::make_unique<DeskTestContext>();
        m_program->desk().Rsi = BuiltRsiLibrary();
        m_program->desk().HandPunch.Timings = TerminalTimings{0, 0, 5};
        m_form = LoggedOnDesk(*m_program, cs);
        // The answer is not used up: every selection dialog of a test gets the same m_confirmed,
        // so a test with two commands sets it once.
        m_form->ListOperations->selectMachines = [this](QStringList& machines, const QString&, const QString& caption) {
            // One entry is added per dialog, even for an empty proposal. A list holding one empty
            // string therefore means "asked once, nothing proposed", while an empty list means
            // "not asked".
            m_proposed << machines.join(QLatin1Char(' '));
            m_captions << caption;
            if (m_confirmed.isEmpty())
                return false;
            machines = m_confirmed;
            return true;
        };
        m_form->ListOperations->runBatch = [this](OperationKind operation, const QStringList& machines,
                                                  const QStringList& users, const QString& dataText) {
            runAndClose(operation, machines, users, dataText);
        };
    }

    // The batch window with short pauses, closed when its run has ended.
    void runAndClose(OperationKind operation, const QStringList& machines, const QStringList& users,
                     const QString& dataText)
    {
        QTimer poll;
        // Limits the polling: 3000 ticks of 10 ms are about 30 seconds, after which the timer
        // stops looking for the window.
        int tries = 0;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* form = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
            if (++tries > 3000)
                poll.stop();
            auto* batch = form ? form->findChild<BatchRun*>() : nullptr;
            if (!batch || !batch->isFinished())
                return;
            // Rows and title are taken while the window still exists; the click below ends it and
            // lets RunBatchOperation return.
            m_batchRows = batch->rows();
            m_batchCaption = form->windowTitle();
            poll.stop();
            control<QPushButton>(*form, "bsSkinButtonClose")->click();
        });
        // Has to be started before the run, which does not return until the window is closed.
        poll.start(10);
        RunBatchOperation(m_program->desk().Functions, operation, machines, users, dataText, true, 1, 1);
    }

    // Ticks the rows of the active list whose UserID is listed.
    void tick(const QStringList& users)
    {
        EmployeeListModel& rows = lists().ActiveEmployeeList()->rows();
        for (int i = 0; i < rows.count(); ++i)
            rows.setChecked(i, users.contains(rows.row(i).UserID));
    }

    QAction* listItem(ListMenuEntry entry) { return lists().functionMenu().entry(entry); }

    // Lists the machine numbers under which the backup holds an employee, in the order of
    // templateRows. The row "20/-5:0A1B..." gives "-5": first the part after the slash, then the
    // part before the colon. The slash in the prefix keeps user 1 from matching the rows of user
    // 11.
    QStringList rowsOf(const QString& cs, int userId)
    {
        QStringList machines;
        for (const QString& row : templateRows(cs))
            if (row.startsWith(QString::number(userId) + QLatin1Char('/')))
                machines << row.section(QLatin1Char('/'), 1).section(QLatin1Char(':'), 0, 0);
        return machines;
    }

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        m_databases.start();
        m_machines = std::make_unique<EmulatedMachines>();
        // The order of these calls fixes the numbers the tests use, both for terminal() and as the
        // second argument of addMachineRow.
        m_machines->addTerminal(QStringLiteral("HP2K"));
        m_machines->addTerminal(QStringLiteral("HP2K"));
        m_machines->addTerminal(QStringLiteral("HP4K"), 2);
        QString error;
        QVERIFY2(m_machines->start(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_machines.reset(); }
    // With m_confirmed cleared, a test that sets nothing answers each machine selection with
    // Cancel.
    void init()
    {
        m_proposed.clear();
        m_captions.clear();
        m_confirmed.clear();
        m_batchRows.clear();
        m_batchCaption.clear();
    }
    // The form is destroyed before the context it was built on, and the connections are closed
    // last, when both have let go of them.
    void cleanup()
    {
        m_form.reset();
        m_program.reset();
        ClosePooledConnections();
    }

    // Two ticked employees of the backup go to two terminals; the backup
    // records the copies and the list is filled again.
    void uploadToTwoMachines_data() { TestDatabases::addEngineRows(); }
    void uploadToTwoMachines()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        const int b = m_machines->addMachineRow(cs, 1, QStringLiteral("Gate"));
        QVERIFY(addTemplate(cs, 11, 0, kT1));
        QVERIFY(addTemplate(cs, 12, 0, kT2));
        // Employee 13 is left unticked and must not reach either terminal. The terminals keep
        // their users between tests, so no other test may upload 13 to them.
        QVERIFY(addTemplate(cs, 13, 0, kT2));
        ScriptedDialogs dialogs;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        tick({QStringLiteral("11"), QStringLiteral("12")});
        m_confirmed = {QString::number(a), QString::number(b)};

        listItem(ListMenuEntry::UploadTemplates)->trigger();

        QCOMPARE(m_captions, QStringList{QStringLiteral("Are you sure you want to: Upload Templates to Machines ?")});
        // The dialog came up once and proposed no machine, because the backup page does not stand
        // for one.
        QCOMPARE(m_proposed, QStringList{QString()});
        // A batch row stands for a machine, not for an employee: two employees on two machines
        // give two rows, not four.
        QCOMPARE(m_batchRows.size(), 2);
        for (const TNodeLog& row : m_batchRows)
            QVERIFY2(row.Succeeded, qPrintable(row.ResultText));
        for (int terminal : {0, 1}) {
            QVERIFY(m_machines->terminal(terminal).user(QStringLiteral("11")));
            QVERIFY(m_machines->terminal(terminal).user(QStringLiteral("12")));
            QVERIFY(!m_machines->terminal(terminal).user(QStringLiteral("13")));
        }
        // Looks at employee 11 on the first machine and 12 on the second, so both machines and
        // both employees are covered.
        QVERIFY(rowsOf(cs, 11).contains(QString::number(a)));
        QVERIFY(rowsOf(cs, 12).contains(QString::number(b)));
        // Refilling the list drops the ticks, so a further command in the same test has to call
        // tick() again.
        QCOMPARE(lists().CountSelected(lists().ActiveEmployeeList()), 0); // reloaded
        QVERIFY(dialogs.messageTexts().isEmpty());
    }

    // From a machine's list: that machine is proposed; a cancelled selection
    // starts nothing.
    void uploadFromMachineListProposesIt_data() { TestDatabases::addEngineRows(); }
    void uploadFromMachineListProposesIt()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        QVERIFY(addTemplate(cs, 11, a, kT1));
        ScriptedDialogs dialogs;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, a));
        tick({QStringLiteral("11")});
        // The command used here is the on-line delete. m_confirmed is still empty, so the
        // selection is answered with Cancel.
        listItem(ListMenuEntry::DeleteOnline)->trigger();
        QCOMPARE(m_proposed, QStringList{QString::number(a)});
        QCOMPARE(m_captions, QStringList{QStringLiteral("Are you sure you want to: Delete Templates (On-Line) ?")});
        QVERIFY(m_batchRows.isEmpty());
        // The backup still holds the employee under this machine number, so the cancelled delete
        // left its row alone.
        QCOMPARE(rowsOf(cs, 11), QStringList{QString::number(a)});
    }

    // Duplicates on the Templates Backup page: declining the repair starts
    // nothing; accepting it repairs and uploads the employees ticked before.
    void repairBeforeUpload_data() { TestDatabases::addEngineRows(); }
    void repairBeforeUpload()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        QVERIFY(addTemplate(cs, 21, 0, kT1));
        QVERIFY(addTemplate(cs, 21, -3, kT2));
        ScriptedDialogs dialogs;
        // The answers are used in the order of the questions: No for the first attempt, Yes for
        // the second. None is scripted for the summary that follows the repair.
        dialogs.messageAnswers = {MsgResult::No, MsgResult::Yes};
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        // One employee with different templates under 0 and -3 is reported once, not once per row.
        QCOMPARE(lists().DuplicateEmployees(), QStringList{QStringLiteral("21")});
        m_confirmed = {QString::number(a)};

        tick({QStringLiteral("21")});
        listItem(ListMenuEntry::UploadTemplates)->trigger();
        // A machine was ready to be confirmed, yet no selection came up, so the refusal takes
        // effect before the machines are asked for.
        QVERIFY(m_captions.isEmpty());
        QCOMPARE(dialogs.messageTexts().size(), 1);

        // The selection is set anew, so the second attempt does not depend on what the declined
        // one left ticked.
        tick({QStringLiteral("21")});
        listItem(ListMenuEntry::UploadTemplates)->trigger();
        // The texts add up over both attempts: the declined question, the accepted question and
        // the summary, which is therefore at index 2.
        QCOMPARE(dialogs.messageTexts().size(), 3);
        QVERIFY(dialogs.messageTexts().at(2).startsWith(QStringLiteral("Done. (1 / 1)")));
        QCOMPARE(m_captions.size(), 1);
        QCOMPARE(m_batchRows.size(), 1);
        QVERIFY2(m_batchRows.at(0).Succeeded, qPrintable(m_batchRows.at(0).ResultText));
        QVERIFY(m_machines->terminal(0).user(QStringLiteral("21")));
        // The repair is lasting: the reloaded list finds no employee with two versions any more.
        QVERIFY(lists().DuplicateEmployees().isEmpty());
    }

    // Every row ticked, one employee with two versions: after the repair the
    // list shows each employee ticked once, and exactly those are sent.
    void repairedUploadSendsWhatTheListShows_data() { TestDatabases::addEngineRows(); }
    void repairedUploadSendsWhatTheListShows()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        QVERIFY(addTemplate(cs, 21, 0, kT1));
        QVERIFY(addTemplate(cs, 21, -3, kT2));
        QVERIFY(addTemplate(cs, 22, 0, kT1));
        QVERIFY(addTemplate(cs, 23, 0, kT2));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes};
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        EmployeeListView* list = lists().ActiveEmployeeList();
        // Four rows for three employees, since 21 appears once for each version. All four are
        // ticked before the repair.
        QCOMPARE(list->rows().count(), 4);
        list->rows().checkAll();
        m_confirmed = {QString::number(a)};
        QStringList sent;
        // The start value of -1 tells a hook that never ran from a list without ticks.
        int tickedWhenSent = -1;
        // Replaces the hook set by logOn, so it has to come after it. It looks at the command at
        // the moment of sending and then runs the batch as usual.
        m_form->ListOperations->runBatch = [&](OperationKind operation, const QStringList& machines,
                                               const QStringList& users, const QString& dataText) {
            sent = users;
            // Counted here and not after the command, because the list is filled again once the
            // batch is over and loses its ticks.
            tickedWhenSent = lists().CountSelected(lists().ActiveEmployeeList());
            runAndClose(operation, machines, users, dataText);
        };

        listItem(ListMenuEntry::UploadTemplates)->trigger();
        // The first text is the repair question, the second its summary. It counts 1 of 1 although
        // three employees were ticked, as just one of them had two versions.
        QVERIFY(dialogs.messageTexts().at(1).startsWith(QStringLiteral("Done. (1 / 1)")));
        // Sorted because the order of sending is not part of the check. The four ticked rows end
        // up as three entries, with 21 among them once.
        sent.sort();
        QCOMPARE(sent, QStringList({QStringLiteral("21,0"), QStringLiteral("22,0"), QStringLiteral("23,0")}));
        QCOMPARE(tickedWhenSent, 3);
        QCOMPARE(m_batchRows.size(), 1);
        QVERIFY2(m_batchRows.at(0).Succeeded, qPrintable(m_batchRows.at(0).ResultText));
    }

    // A message of 40 characters: asked, then 32 are registered on the HP4K;
    // "Remove Employee Messages" takes them away again.
    void messagesOnHP4K_data() { TestDatabases::addEngineRows(); }
    void messagesOnHP4K()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int hp4k = m_machines->addMachineRow(cs, 2, QStringLiteral("Office"));
        QVERIFY(addTemplate(cs, 1, hp4k, kT1));
        QVERIFY(addTemplate(cs, 2, hp4k, kT2));
        ScriptedDialogs dialogs;
        dialogs.inputAnswers = {kMessage40};
        dialogs.messageAnswers = {MsgResult::Yes};
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, hp4k));
        tick({QStringLiteral("1"), QStringLiteral("2")});
        // Takes the place of an earlier command on this machine, whose targets the next selection
        // is expected to propose.
        m_form->Operations->TargetMachines = {QString::number(hp4k)};
        // Serves both commands below, as the selection hook does not use it up.
        m_confirmed = {QString::number(hp4k)};

        listItem(ListMenuEntry::RegisterMessage)->trigger();
        QCOMPARE(dialogs.asked.at(0).kind, AskedDialog::Input);
        QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("User Message"));
        // The detail is the text the input box offers before the operator types anything.
        QCOMPARE(dialogs.asked.at(0).detail, QStringLiteral("Please Contact Manager ..."));
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{
                     QStringLiteral("User Message Length should not exceed \"32\" characters!\r\nContinue anyway ?")});
        // The machines of the previous command are proposed.
        QCOMPARE(m_proposed, QStringList{QString::number(hp4k)});
        QCOMPARE(m_batchRows.size(), 1);
        QVERIFY2(m_batchRows.at(0).Succeeded, qPrintable(m_batchRows.at(0).ResultText));
        // The terminal must hold the first 32 characters, ending in "before yo". Both sides are
        // trimmed, so blanks at the ends make no difference.
        QCOMPARE(m_machines->terminal(2).message(QStringLiteral("1")).trimmed(), kMessage40.left(32).trimmed());
        QCOMPARE(m_machines->terminal(2).messageCount(), 2);

        // Ticked again because a finished command may have refilled the list.
        tick({QStringLiteral("1"), QStringLiteral("2")});
        listItem(ListMenuEntry::RemoveMessages)->trigger();
        // m_captions still holds the caption of the first command, so the last entry is the one to
        // compare.
        QCOMPARE(m_captions.last(), QStringLiteral("Are you sure you want to: Remove Employee Messages ?"));
        QCOMPARE(m_machines->terminal(2).messageCount(), 0);
    }

    // "Upload Names (HP4K)" on an HP2K: the batch row fails with the reason.
    void namesRefusedByHP2K_data() { TestDatabases::addEngineRows(); }
    void namesRefusedByHP2K()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        QVERIFY(addTemplate(cs, 11, a, kT1));
        ScriptedDialogs dialogs;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, a));
        tick({QStringLiteral("11")});
        m_confirmed = {QString::number(a)};
        dialogs.messageAnswers = {MsgResult::Yes}; // "Action Failed!": close
        listItem(ListMenuEntry::UploadNames)->trigger();
        // The window is titled after the operation that was asked for, even though the terminal's
        // model cannot carry it out.
        QCOMPARE(m_batchCaption, OperationTitle(opUploadSelectedNames));
        QCOMPARE(m_batchRows.size(), 1);
        // The refusal is reported in the machine's row: the batch still runs to its end, and the
        // reason stands in the result text.
        QVERIFY(m_batchRows.at(0).Failed);
        QCOMPARE(m_batchRows.at(0).ResultText,
                 QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: HP2K"));
    }

    void messageRules_data()
    {
        QTest::addColumn<QVariant>("answer"); // null: Cancel
        QTest::addColumn<QStringList>("messages");
        // Three spaces, not an empty text: a message made of blanks alone counts as blank.
        QTest::newRow("blank") << QVariant(QStringLiteral("   "))
                               << QStringList{QStringLiteral("User Message is Blank!")};
        // Cancel is not an error, so no message is expected at all, unlike for a blank text.
        QTest::newRow("cancelled") << QVariant() << QStringList();
        QTest::newRow("too long, declined")
            << QVariant(kMessage40)
            << QStringList{
                   QStringLiteral("User Message Length should not exceed \"32\" characters!\r\nContinue anyway ?")};
    }

    // Nothing reaches the machine selection.
    void messageRules()
    {
        QFETCH(QVariant, answer);
        QString error;
        // This test names its engine itself, as its data has no engine column. An empty connection
        // string means that the database could not be set up, with the reason in error.
        const QString cs = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        QVERIFY(addTemplate(cs, 11, 0, kT1));
        ScriptedDialogs dialogs;
        // A null variant becomes an empty optional, which the scripted input dialog takes as
        // Cancel; the blank text stays a real answer.
        dialogs.inputAnswers = {answer.isNull() ? std::optional<QString>() : answer.toString()};
        dialogs.messageAnswers = {MsgResult::No};
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        tick({QStringLiteral("11")});
        // A machine is ready to be confirmed, so a command that got past the message rules would
        // go on and be caught by the empty m_captions below.
        m_confirmed = {QStringLiteral("1")};
        listItem(ListMenuEntry::RegisterMessage)->trigger();
        // Compares with the "messages" column of the current row directly, without fetching it
        // first.
        QTEST(dialogs.messageTexts(), "messages");
        QVERIFY(m_captions.isEmpty());
    }

    // The list's off-line delete: the summary, then the list filled again.
    void unassignFromMachineList_data() { TestDatabases::addEngineRows(); }
    void unassignFromMachineList()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        // Employee 20 is held under this machine and under machine 3, and 21 under this machine
        // too. Only the first of these three rows may change.
        QVERIFY(addTemplate(cs, 20, a, kT1));
        QVERIFY(addTemplate(cs, 20, 3, kT1));
        QVERIFY(addTemplate(cs, 21, a, kT2));
        ScriptedDialogs dialogs;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, a));
        tick({QStringLiteral("20")});
        m_confirmed = {QString::number(a)};
        listItem(ListMenuEntry::DeleteOffline)->trigger();
        QCOMPARE(m_captions, QStringList{QStringLiteral(
                                 "Off-Line Unassign: Are you sure you want to Remove Templates from Machine(s)?")});
        QCOMPARE(m_proposed, QStringList{QString::number(a)});
        QCOMPARE(
            dialogs.messageTexts(),
            QStringList{QStringLiteral("OK, Finished!\r\n(1) Selected Templates\r\n(1) Templates/Copies Deleted")});
        // Unassigning keeps the template and negates its machine number. For a machine numbered 5
        // the row 20/5 becomes 20/-5, and the copy under 3 stays.
        QCOMPARE(rowsOf(cs, 20), QStringList({QString::number(-a), QStringLiteral("3")}));
        // Employee 21 is what remains; the negated row of 20 no longer belongs to the machine's
        // list.
        QCOMPARE(lists().VSTMachineEmployees().rows().count(), 1);
        // Status text and progress window have to be back at rest once the command has ended.
        QCOMPARE(m_form->StatusPanel2->text(), QStringLiteral("Ready"));
        QVERIFY(!lists().progressWindow().isVisible());
    }

    void wholeMachineDelete_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        // Two engines and two menus give four rows. Both items start the same operation but end
        // with different words, "Unassigned" from the tree menu and "Deleted" from the page menu.
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s tree menu", engine)
                << QString::fromLatin1(engine) << QStringLiteral("DeleteTemplatesOffLine2")
                << QStringLiteral("All Templates of the Selected Machine(s) have been Unassigned.");
            QTest::addRow("%s page menu", engine)
                << QString::fromLatin1(engine) << QStringLiteral("DeleteTemplatesOffLine1")
                << QStringLiteral("All Templates of the Selected Machine(s) have been Deleted.");
        }
    }

    // Both function menus hold the item after "Delete Templates (On-Line)".
    void wholeMachineDelete()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QFETCH(QString, item);
        QFETCH(QString, message);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        // Three cases in one table: 20 is assigned to the machine, 21 is already unassigned from
        // it, and 22 belongs to another machine.
        QVERIFY(addTemplate(cs, 20, a, kT1));
        QVERIFY(addTemplate(cs, 21, -a, kT1));
        QVERIFY(addTemplate(cs, 22, 3, kT1));
        ScriptedDialogs dialogs;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, a));
        // The last character of the item's object name decides which menu is searched: 2 for the
        // tree's, otherwise the page's.
        QMenu* menu = item.endsWith(QLatin1Char('2')) ? m_form->TreeViewMain->functionsMenu()
                                                      : m_form->findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu2"));
        QVERIFY(menu);
        const QList<QAction*> items = menu->actions();
        QAction* action = menu->findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Delete Templates (Off-Line)"));
        // Guards the next line, which reads the entry before this one. An index of 0 has no
        // predecessor, and -1 would mean that the action is not in this menu directly.
        QVERIFY(items.indexOf(action) > 0);
        QCOMPARE(items.at(items.indexOf(action) - 1)->text(), QStringLiteral("Delete Templates (On-Line)"));
        m_confirmed = {QString::number(a)};

        action->trigger();
        QCOMPARE(m_proposed, QStringList{QString::number(a)});
        QCOMPARE(m_captions,
                 QStringList{QStringLiteral("Off-Line Delete: Delete All Templates for the selected Machine?")});
        QCOMPARE(dialogs.messageTexts(), QStringList{message});
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Information);
        QStringList rows;
        // Cuts off everything from the colon on, leaving user and machine number.
        for (const QString& row : templateRows(cs))
            rows << row.section(QLatin1Char(':'), 0, 0);
        // For a machine numbered 5 the rows are 20/-5, 21/-5 and 22/3: the first was negated,
        // while the second was not turned back to 5.
        QCOMPARE(rows, QStringList(
                           {QStringLiteral("20/%1").arg(-a), QStringLiteral("21/%1").arg(-a), QStringLiteral("22/3")}));
        QCOMPARE(lists().VSTMachineEmployees().rows().count(), 0);
    }

    void clearAllMessages_data()
    {
        QTest::addColumn<bool>("backupPage");
        QTest::newRow("machine list") << false;
        QTest::newRow("Templates Backup page") << true;
    }

    // "Clear ALL Employee Messages" is the page menu's operation 6: proposed
    // for the machine of the list, refused on the Templates Backup page.
    void clearAllMessages()
    {
        QFETCH(bool, backupPage);
        QString error;
        const QString cs = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const int hp4k = m_machines->addMachineRow(cs, 2, QStringLiteral("Office"));
        ScriptedDialogs dialogs;
        logOn(cs);
        QStringList started;
        // Takes the place of confirming and running, so nothing is sent to the terminal. It notes
        // the item's text, its operation number and the machines it would have gone to.
        m_form->Operations->confirmAndRun = [&](QAction* item, const QString&) {
            started << item->text() + QLatin1Char(' ') + item->data().toString() + QLatin1Char(' ')
                           + m_form->Operations->TargetMachines.join(QLatin1Char(' '));
        };
        if (backupPage)
            QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        else
            QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, hp4k));
        listItem(ListMenuEntry::ClearAllMessages)->trigger();
        if (backupPage) {
            QVERIFY(started.isEmpty());
            // The refusal comes as a message before confirmAndRun is reached, so nothing was
            // noted.
            QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("This action belongs to Machine!")});
        } else {
            // For a machine numbered 7 the note reads "Clear ALL Employee Messages 6 7", where 6
            // is the item's data and 7 the target machine.
            QCOMPARE(started, QStringList{QStringLiteral("Clear ALL Employee Messages 6 %1").arg(hp4k)});
            QVERIFY(dialogs.messageTexts().isEmpty());
        }
    }

    // Cancel in the progress window while the first of three rows runs: that
    // row keeps its new time zone, the command ends with its error.
    void stopInTheProgressWindow_data() { TestDatabases::addEngineRows(); }
    void stopInTheProgressWindow()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int a = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        for (int user : {1, 2, 3})
            QVERIFY(addTemplate(cs, user, a, kT1));
        ScriptedDialogs dialogs;
        dialogs.inputAnswers = {QStringLiteral("12")};
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, a));
        tick({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        TemplateProgressWindow& window = lists().progressWindow();
        // Queued before the command is triggered, since trigger() returns only when the command is
        // over. The click is delivered when the command first lets events through, with its
        // progress window already open.
        QTimer::singleShot(0, &window, [&window] { control<QPushButton>(window, "bsSkinButtonCancel")->click(); });

        listItem(ListMenuEntry::TimeZone)->trigger();

        QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("Interrupted by the User!")});
        // The title can still be read after the window has closed, because the window is hidden
        // and not destroyed.
        QCOMPARE(window.windowTitle(), QStringLiteral("Change Users Time Zone"));
        QVERIFY(!window.isVisible());
        // Counts the rows that carry the new time zone 12. One of three means that the row in
        // progress was completed and the other two were never started.
        QCOMPARE(templateRows(cs).join(QLatin1Char(' ')).count(QStringLiteral(",100,12")), 1);
        QCOMPARE(m_form->StatusPanel2->text(), QStringLiteral("Ready"));
    }

    // Cancel closes the window and raises the stop flag until the next
    // command; a full gauge closes the window by itself.
    void progressWindowCancel()
    {
        TemplateProgressWindow window;
        window.begin(QStringLiteral("Change Users Time Zone"), 3);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Change Users Time Zone"));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        // One step of three leaves the gauge short of full, so it is Cancel that closes the window
        // here.
        window.advance();
        control<QPushButton>(window, "bsSkinButtonCancel")->click();
        QVERIFY(window.stopRaised());
        QVERIFY(!window.isVisible());

        // A new begin() must lower the stop flag and set the gauge back to 0, or the earlier
        // Cancel would end the next command at once.
        window.begin(QStringLiteral("Unassign Templates from Machine(s)"), 2);
        QVERIFY(!window.stopRaised());
        QCOMPARE(window.value(), 0);
        // The first of two steps keeps the window open; the second fills the gauge and closes it.
        window.advance();
        QVERIFY(window.isVisible());
        window.advance();
        QVERIFY(!window.isVisible());
        // Closing on a full gauge does not raise the stop flag, so a command that ran to its end
        // is not taken for an interrupted one.
        QVERIFY(!window.stopRaised());
    }
};

// Written out because the tests run under DeskApplication. It is created before the test object
// and outlives it, as widgets need an application object, and the result of qExec becomes the exit
// code.
int main(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    ListCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ListCommandsTest.moc"
