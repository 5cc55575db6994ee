// Remote enrollment in the desk, against emulated terminals on both engines:
// "Enroll New Employee" of a machine's list through to the template on the
// terminal, in the backup and, after the copy offer, on the other terminal
// through the batch window; "  Enroll New" of the Templates Backup page
// stopping at a declined repair of duplicates.

#include "app/DeskApplication.h"
#include "app/ListCommands.h"
#include "app/TFormMain.h"
#include "db/ConnectionPool.h"
#include "network/NetworkTreeView.h"
#include "operations/BatchRun.h"
#include "operations/TFormProgress.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListPage.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EnrollmentCommands.h"
#include "templates/RemoteEnrollment.h"
#include "terminal/TemplateText.h"

#include "../operations/EmulatedMachines.h"
#include "../templates/EmployeeListFixture.h"
#include "ControlByName.h"
#include "DeskTestContext.h"
#include "LoggedOnDesk.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {
// Eighteen hex digits make nine bytes, the size of the array that TemplateTextToBytes fills below.
// The two texts differ, so a backup row shows which of them it holds.
const QString kOld = QStringLiteral("0A1B2C3D4E5F607182");
const QString kNew = QStringLiteral("A1A2A3A4A5A6A7A8A9");
} // namespace

// Each test fills a new database, scripts the dialog answers, calls logOn and then drives the main
// form as an operator would. The hooks set by logOn answer the machine selection and close the
// batch window, leaving what they saw in m_captions and m_batchRows for the checks. Form and
// program are built anew for each data row, while the emulated terminals live as long as the class
// and keep the users enrolled on them.
class EnrollmentDeskTest : public QObject {
    Q_OBJECT
    TestDatabases m_databases;
    std::unique_ptr<EmulatedMachines> m_machines;
    std::unique_ptr<DeskTestContext> m_program;
    // Declared after m_program and so destroyed before it, the same order that cleanup keeps,
    // because the form is built on that context.
    std::unique_ptr<TFormMain> m_form;
    QStringList m_captions;
    QList<QStringList> m_confirmed; // per selection dialog; none left: Cancel
    QList<TNodeLog> m_batchRows;

    // The library and the terminal timings are set before the form is created. The hooks can only
    // be set afterwards, as they belong to the form's own command objects.
    void logOn(const QString& cs)
    {
        m_program = std::make_unique<DeskTestContext>();
        m_program->desk().Rsi = BuiltRsiLibrary();
        m_program->desk().HandPunch.Timings = TerminalTimings{0, 0, 5};
        m_form = LoggedOnDesk(*m_program, cs);
        EnrollmentCommands& commands = m_form->enrollmentCommands();
        commands.enrollment().beepPauseMs = 0;
        // Stands in for the operator's confirmation: authority, reject level and time zone go back
        // as proposed and just the name is new, so the test can look that name up at the end.
        commands.enrollment().confirmUser = [](const EnrollmentValues& v) -> std::optional<ConfirmUserAnswer> {
            return ConfirmUserAnswer{QStringLiteral("New Starter"), v.authority, QString::number(v.reject),
                                     QString::number(v.timeZone)};
        };
        // The caption is noted before the answer is chosen, so a cancelled selection leaves a
        // trace too. Each dialog uses up one entry of m_confirmed.
        commands.selectMachines = [this](QStringList& machines, bool, const QString&, const QString& caption) {
            m_captions << caption;
            if (m_confirmed.isEmpty())
                return false;
            machines = m_confirmed.takeFirst();
            return true;
        };
        // The batch window runs with short pauses and is closed when its run has ended.
        m_form->ListOperations->runBatch = [this](OperationKind operation, const QStringList& machines,
                                                  const QStringList& users, const QString& dataText) {
            // RunBatchOperation holds the control until its window closes, so the closing has to
            // come from a timer that fires inside the window's event loop. The timer and the
            // captured locals live on this stack frame until then.
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&] {
                // The cast yields null while no window is up or another dialog is in front; that
                // tick is skipped and the next one looks again.
                auto* form = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
                auto* batch = form ? form->findChild<BatchRun*>() : nullptr;
                if (!batch || !batch->isFinished())
                    return;
                // The rows are copied before the click, since the BatchRun belongs to the window
                // being closed.
                m_batchRows = batch->rows();
                poll.stop();
                control<QPushButton>(*form, "bsSkinButtonClose")->click();
            });
            poll.start(10);
            RunBatchOperation(m_program->desk().Functions, operation, machines, users, dataText, true, 1, 1);
        };
    }

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        m_databases.start();
        m_machines = std::make_unique<EmulatedMachines>();
        m_machines->addTerminal();
        m_machines->addTerminal();
        QString error;
        QVERIFY2(m_machines->start(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_machines.reset(); }
    void init()
    {
        m_captions.clear();
        m_confirmed.clear();
        m_batchRows.clear();
    }
    // The form goes first, then the context it uses, and the pooled connections are closed when
    // neither is left to use them.
    void cleanup()
    {
        m_form.reset();
        m_program.reset();
        ClosePooledConnections();
    }

    void enrollNewAndCopy_data() { TestDatabases::addEngineRows(); }
    void enrollNewAndCopy()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int door = m_machines->addMachineRow(cs, 0, QStringLiteral("Door"));
        const int gate = m_machines->addMachineRow(cs, 1, QStringLiteral("Gate"));
        // User 1 is taken in the backup, so the search for the expected proposal starts at 2. If
        // terminal 0 already holds 2 from the previous engine's run, the loop ends at 3.
        QVERIFY(addTemplate(cs, 1, gate, kOld));
        // The terminals serve every engine's run: the proposal skips what the
        // door already holds (a run before may have enrolled there).
        int id = 2;
        while (m_machines->terminal(0).user(QString::number(id)))
            ++id;
        const QString user = QString::number(id);
        ScriptedDialogs dialogs;
        dialogs.inputAnswers << user;
        dialogs.messageAnswers << MsgResult::Yes;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, door));
        // Two selections are expected: the enrollment on the door alone, then the copy to door and
        // gate.
        m_confirmed = {{QString::number(door)}, {QString::number(door), QString::number(gate)}};
        emu::EnrollAnswer hand;
        hand.delay = std::chrono::milliseconds(100);
        std::array<uint8_t, 9> bytes{};
        QString error;
        // The bytes come from kNew itself, so the check on the terminals and the check on the
        // backup rows speak of the same template.
        QVERIFY(TemplateTextToBytes(kNew, bytes.data(), error));
        hand.templ = bytes;
        // The terminal is prepared before the command is triggered, because trigger() returns only
        // after enrollment, copy offer and batch run are over.
        m_machines->terminal(0).setEnrollment(60000, QStringLiteral("manual"));
        m_machines->terminal(0).answerEnrollment(hand);

        m_form->employeeLists().functionMenu().entry(ListMenuEntry::EnrollNewEmployee)->trigger();

        // The door was never downloaded: the prompt says so.
        QCOMPARE(dialogs.asked.first().text, NeverDownloadedNote() + QStringLiteral("\r\n\r\nEnter User ID"));
        QCOMPARE(dialogs.asked.first().detail, user);
        QCOMPARE(m_captions,
                 (QStringList{QStringLiteral("Are you sure you want to remotely Enrol Employee ID \"%1\" ?").arg(user),
                              QStringLiteral("Are you sure you want to: Upload Templates to Machines ?")}));
        // The copy offer is the one message of the whole run; a reported error would add a text
        // and fail the comparison.
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{
                     CopyOfferText(QStringLiteral("OK, Enrollment of User \"%1\" Successfuly Completed.").arg(user))});
        // One user went to two machines, which gives a row for each machine.
        QCOMPARE(m_batchRows.size(), 2);
        for (const TNodeLog& row : m_batchRows)
            QVERIFY2(row.Succeeded, qPrintable(row.ResultText));
        for (int terminal : {0, 1}) {
            const std::optional<emu::EmulatedUser> held = m_machines->terminal(terminal).user(user);
            QVERIFY(held);
            QVERIFY(held->templ == bytes);
        }
        const QStringList rows = templateRows(cs);
        // With user 2 and a door numbered 5 the expected row reads "2/5:A1A2A3A4A5A6A7A8A9,1,0,0".
        // The gate's row differs in the machine number alone.
        QVERIFY(rows.contains(QStringLiteral("%1/%2:%3,1,0,0").arg(user).arg(door).arg(kNew)));
        QVERIFY(rows.contains(QStringLiteral("%1/%2:%3,1,0,0").arg(user).arg(gate).arg(kNew)));
        QCOMPARE(m_form->employeeNames().LookupEmployeeName(user), QStringLiteral("New Starter"));
        // The command has to leave the desk idle, with the terminal disconnected and no run
        // pending, or the next operation could not start from a clean state.
        QVERIFY(!m_program->desk().HandPunch.Connected());
        QVERIFY(!m_program->desk().Functions.RunInProgress());
    }

    void enrollNewStopsAtDeclinedRepair_data() { TestDatabases::addEngineRows(); }
    void enrollNewStopsAtDeclinedRepair()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        // Employee 21 gets two different templates, under machine numbers 0 and -3, which is what
        // makes the page ask for a repair.
        QVERIFY(addTemplate(cs, 21, 0, kOld));
        QVERIFY(addTemplate(cs, 21, -3, kNew));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        auto* enrollNew = m_form->employeeLists().templatesBackupPage()->findChild<QToolButton*>(
            QStringLiteral("bsSkinSpeedButtonEnrollNew"));
        QVERIFY(enrollNew);
        enrollNew->click();
        // A single dialog means that declining ended the command: no user ID was asked for, and no
        // machine selection followed.
        QCOMPARE(dialogs.asked.size(), 1);
        QVERIFY(dialogs.asked.first().text.startsWith(
            QStringLiteral("Are you sure you want to Fix the Duplicate Templates?")));
        QVERIFY(m_captions.isEmpty());
    }

    // A repair reloads the Templates Backup list and leaves no row ticked; the
    // employee ticked before it is the one re-enrolled.
    void reEnrollAfterRepairKeepsTheTickedEmployee_data() { TestDatabases::addEngineRows(); }
    void reEnrollAfterRepairKeepsTheTickedEmployee()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QVERIFY(addTemplate(cs, 21, 0, kOld));
        QVERIFY(addTemplate(cs, 21, -3, kNew));
        QVERIFY(addTemplate(cs, 22, 0, kOld));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        logOn(cs);
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        EmployeeListModel& rows = m_form->employeeLists().VirtualStringTreeTemplatesBackup().rows();
        bool ticked = false;
        for (int i = 0; i < rows.count(); ++i) {
            // Just one row of 21 is ticked and the others are cleared. For rows 21, 21, 22 the
            // calls set true, false, false.
            const bool wanted = rows.row(i).UserID == QLatin1String("21") && !ticked;
            rows.setChecked(i, wanted);
            ticked = ticked || wanted;
        }
        QVERIFY(ticked);
        m_form->employeeLists().runCommand(ListCommand::EnrollSelected, 0);
        QCOMPARE(dialogs.asked.size(), 2); // the repair's question and its summary
        QVERIFY(dialogs.asked.first().text.startsWith(
            QStringLiteral("Are you sure you want to Fix the Duplicate Templates?")));
        // m_confirmed is empty, so this selection is cancelled and no terminal is contacted. Its
        // caption is enough to show which employee was carried over the repair.
        QCOMPARE(m_captions.size(), 1);
        QVERIFY2(m_captions.first().startsWith(QStringLiteral("Would you like to Re-Enroll the User (21)")),
                 qPrintable(m_captions.first()));
    }
};

QTEST_MAIN(EnrollmentDeskTest)
#include "EnrollmentDeskTest.moc"
