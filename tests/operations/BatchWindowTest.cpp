// The batch window over emulated terminals on an SQLite system database:
// rows, the machine loop with failures and stop questions, the database
// follow-ups, the partial row, summaries and the close button's questions.
#include "base/TextDateHelpers.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "operations/BatchRun.h"
#include "operations/TDM_Functions.h"
#include "operations/TFormProgress.h"

#include "EmulatedMachines.h"
#include "FormChildren.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tv;

namespace {

// A fixed value for rows inserted by hand. No test compares it; the upload test also sends it to a
// terminal.
const QString kTemplate = QStringLiteral("0A1B2C3D4E5F607182");
const QString kStopMachines = QStringLiteral("Stop Processing Machines?");
// The Done button's question says what each answer does.
const QString kCloseQuestion = QStringLiteral("\r\n\r\nClose this window?\r\nYes: close it.\r\n"
                                              "No: keep it open to read each machine's result.");

// The server is closed when it goes out of scope, so the port it was given has no listener and a
// connection to it is refused.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Adds a template row directly, without a terminal. A machineId of 0 stands for no particular
// machine. A failing QVERIFY returns from this helper only: the test is marked as failed, but its
// slot continues.
void insertTemplate(const QString& cs, int userId, int machineId)
{
    QVERIFY(
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                                  "VALUES (?, ?, ?, 1, 0, 0)"),
                   {userId, machineId, kTemplate}));
}

// Lists the user's rows in the order they were inserted, so the expected lists depend on that
// order and last() is the newest row. A negative id marks a row removed from that machine.
QList<int> machineIdsOfUser(const QString& cs, int userId)
{
    QList<int> ids;
    SqlSession db(cs);
    SqlResult r = db.exec(QStringLiteral("SELECT MachineID FROM Templates WHERE UserID=? ORDER BY ID"), {userId});
    while (r.next())
        ids << r.value(0).toInt();
    return ids;
}

} // namespace

class BatchWindowTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;
    // Must stay above m_functions, which is built from the session and ctx. The slots share the
    // session, so each has to leave it disconnected.
    TDM_HandPunch m_session{test::BuiltRsiLibrary()};
    TDM_Functions m_functions{m_session, ctx};

    test::TestDatabases m_dbs;
    std::unique_ptr<test::EmulatedMachines> m_machines;
    QList<int> m_ids;      // machine rows of terminals 0, 1 and 2
    // Its port is closed, so a run that includes this row gets one refused connection.
    int m_unreachable = 0; // a machine row nobody answers

    // A run of `operation` over `machines` and its window, shown, the start
    // timer stopped so the test runs it.
    struct Window {
        // Declared before the form because the form works on this run by reference: members are
        // destroyed in reverse order, so the form goes first. Returning a Window by value is fine,
        // since moving the pointers leaves both objects where they are.
        std::unique_ptr<BatchRun> run;
        std::unique_ptr<TFormProgress> form;
        // Reaches the form, so window->X() is a call on the form, while window.run and
        // window.rows() give the batch behind it.
        TFormProgress* operator->() const { return form.get(); }
        const QList<TNodeLog>& rows() const { return run->rows(); }
        QTreeWidget* list() const { return test::child<QTreeWidget>(*form, "VSTMachines"); }
    };
    // On return the rows are loaded and pending, and nothing has been contacted yet.
    Window shown(OperationKind operation, const QList<int>& machines, const QStringList& users = {})
    {
        BatchRequest request;
        request.operation = operation;
        for (int id : machines)
            request.machines << QString::number(id);
        request.users = users;
        request.pauseMs = 1;
        Window window;
        window.run = std::make_unique<BatchRun>(m_functions, request);
        window.form = std::make_unique<TFormProgress>(*window.run);
        window->show();
        // Showing the form starts this timer. Left active, it would start the run by itself as
        // soon as events are processed, before a test has connected its observers.
        test::child<QTimer>(*window.form, "TimerStart")->stop();
        return window;
    }

    // Runs the window; `onWorking` is called when a row starts working.
    static void run(Window& window, const std::function<void(int row)>& onWorking = {})
    {
        QMetaObject::Connection hook;
        // Without a callback no connection is made, and the empty handle passed to disconnect() at
        // the end does nothing.
        if (onWorking) {
            const BatchRun* batch = window.run.get();
            // Watches the list's model, so the callback comes when the window itself has been
            // updated. The model changes many times per row; the list of seen rows, kept in the
            // lambda's own copy, reduces that to one call for each.
            hook = QObject::connect(window.list()->model(), &QAbstractItemModel::dataChanged, window.form.get(),
                                    [batch, onWorking, seen = QList<int>()]() mutable {
                                        const int row = batch->currentRow();
                                        // currentRow() can be negative when no row is being worked
                                        // on, so the range is tested before the row is read.
                                        if (row >= 0 && batch->rows().at(row).Working && !seen.contains(row)) {
                                            // Noted before the call, because the callback may
                                            // click a button that changes the list again and
                                            // brings control back here.
                                            seen << row;
                                            onWorking(row);
                                        }
                                    });
        }
        // Does the timer's work directly and returns when the run is over, so tests can check
        // results on the next line.
        window->TimerStartTimer();
        // The callback refers to locals of the calling test; later changes to the list must not
        // reach it.
        QObject::disconnect(hook);
    }

private slots:
    void initTestCase()
    {
        test::ShortenTerminalTimeouts();
        m_dbs.start();
        QString error;
        ctx->SystemConnectionString = m_dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!ctx->SystemConnectionString.isEmpty(), qPrintable(error));
        m_machines = std::make_unique<test::EmulatedMachines>();
        // Four terminals, but the loop below gives rows to the first three only. The HP4K at index
        // 3 gets its row in the test of closing during a run. The user counts 5, 3, 2 and 1 are
        // what later tests compare with.
        m_machines->addTerminal(QStringLiteral("HP2K"), 5);
        m_machines->addTerminal(QStringLiteral("HP3K"), 3);
        m_machines->addTerminal(QStringLiteral("HP2K"), 2);
        m_machines->addTerminal(QStringLiteral("HP4K"), 1);
        QVERIFY2(m_machines->start(&error), qPrintable(error));
        for (int i = 0; i < 3; ++i)
            m_ids << m_machines->addMachineRow(ctx->SystemConnectionString, i, QStringLiteral("Machine %1").arg(i + 1));
        m_unreachable = test::EmulatedMachines::insertMachineRow(ctx->SystemConnectionString, QStringLiteral("Nobody"),
                                                                 closedPort());
        m_session.Timings = TerminalTimings{0, 0, 5};
    }

    void cleanupTestCase() { m_machines.reset(); }

    // The cases fix the order of precedence when several flags are set: working, succeeded,
    // failed, partial, pending, none. For "SFN" the pending and failed flags are ignored and the
    // succeeded image is shown.
    void stateImageOrder_data()
    {
        QTest::addColumn<QString>("flags"); // W S F P N
        QTest::addColumn<int>("image");
        QTest::newRow("none") << "" << int(nsNone);
        QTest::newRow("pending") << "N" << int(nsPending);
        QTest::newRow("working wins") << "WSFPN" << int(nsWorking);
        QTest::newRow("succeeded over failed") << "SFN" << int(nsSucceeded);
        QTest::newRow("failed over partial") << "FP" << int(nsFailed);
        QTest::newRow("partial over pending") << "PN" << int(nsPartial);
    }
    void stateImageOrder()
    {
        QFETCH(QString, flags);
        TNodeLog row;
        row.Working = flags.contains('W');
        row.Succeeded = flags.contains('S');
        row.Failed = flags.contains('F');
        row.Partial = flags.contains('P');
        row.Pending = flags.contains('N');
        // Cast to int because QTEST needs the same type as the "image" column.
        QTEST(int(NodeStateImage(row)), "image");
    }

    void rowsBuilt()
    {
        BatchRequest request;
        // Two of the four entries are dropped, the text that is no number and the id without a
        // Machine row. The others keep the order of the request, so Machine 2 comes before Machine
        // 1.
        request.machines = {QString::number(m_ids[1]), QStringLiteral("abc"), QStringLiteral("4711"),
                            QString::number(m_ids[0])};
        BatchRun batch(m_functions, request);
        // Built by hand instead of through shown(), which would already have stopped the timer
        // checked here.
        auto form = std::make_unique<TFormProgress>(batch);
        form->show();
        auto* timerStart = test::child<QTimer>(*form, "TimerStart");
        auto* list = test::child<QTreeWidget>(*form, "VSTMachines");
        auto* gauge = test::child<QProgressBar>(*form, "bsSkinGauge1");
        QVERIFY(timerStart->isActive());
        QCOMPARE(timerStart->interval(), 500);
        // The window refuses to close while its run is still to come.
        QVERIFY(!form->FormCloseQuery());
        timerStart->stop();
        QCOMPARE(batch.rows().size(), 2);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(batch.rows()[0].Caption, QStringLiteral("Machine 2"));
        QCOMPARE(batch.rows()[1].MachineID, QString::number(m_ids[0]));
        QCOMPARE(form->VSTMachinesGetText(0, TFormProgress::ColMachine),
                 QStringLiteral("Machine 2  (%1)").arg(m_ids[1]));
        QCOMPARE(form->VSTMachinesGetImageIndexEx(0, TFormProgress::ColState), int(nsPending));
        // Only the state column carries a state image; for the machine column the answer is 0.
        QCOMPARE(form->VSTMachinesGetImageIndexEx(0, TFormProgress::ColMachine), 0);
        QVERIFY(!form->VSTMachinesEditing(0, TFormProgress::ColResult));
        // Two rows of 100 steps each, which leaves room to show progress within one machine.
        QCOMPARE(gauge->maximum(), 200); // hundredths of machines
        QCOMPARE(gauge->value(), 0);
        QCOMPARE(test::child<QGroupBox>(*form, "bsSkinGroupBoxMain")->title(), QStringLiteral("Selected Machine(s)"));
        QCOMPARE(list->headerItem()->text(TFormProgress::ColResult), QStringLiteral("Result"));
        // The same button has several roles: it reads "Cancel" before the run and "Done" after it.
        QCOMPARE(test::child<QPushButton>(*form, "bsSkinButtonClose")->text(), QStringLiteral("Cancel"));
    }

    // Driven through RunBatchOperation and its modal loop: the window's
    // questions come from the scripted dialogs.
    void unreachableMachineCountsAsError()
    {
        test::ScriptedDialogs dialogs;
        // One answer for each of the two clicks below: No keeps the window open, Yes closes it.
        dialogs.messageAnswers = {MsgResult::No, MsgResult::Yes};
        QList<TNodeLog> rows;
        QString summary, caption, status;
        bool stillOpenAfterNo = false;
        // RunBatchOperation does not return until its window is closed, so the test has to act
        // from a timer that fires inside the modal loop.
        auto* poll = new QTimer;
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
            // Gives up after 3000 ticks of 10 ms, about 30 seconds.
            if (++tries > 3000)
                poll->stop();
            // The window made by RunBatchOperation owns its run as a child object, which is the
            // way to reach it from outside.
            auto* batch = form ? form->findChild<BatchRun*>() : nullptr;
            if (!batch || !batch->isFinished())
                return;
            poll->stop();
            // Copied before the clicks, because the window and its run do not outlive the call.
            rows = batch->rows();
            summary = batch->summary();
            caption = form->windowTitle();
            status = test::child<QLabel>(*form, "bsSkinStatusPanel1")->text();
            auto* button = test::child<QPushButton>(*form, "bsSkinButtonClose");
            QCOMPARE(button->text(), QStringLiteral("Done"));
            button->click();
            // Read between the two clicks, after the answer No.
            stillOpenAfterNo = form->isVisible();
            button->click();
        });
        poll->start(10);
        RunBatchOperation(m_functions, opTestConnection,
                          {QString::number(m_ids[0]), QString::number(m_unreachable), QString::number(m_ids[2])}, {},
                          {}, true, 1, 1);
        delete poll;
        QCOMPARE(caption, QStringLiteral("Test Connection"));
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].Succeeded);
        QCOMPARE(rows[0].ResultText, QStringLiteral("Succeeded"));
        QVERIFY(rows[1].Failed && !rows[1].Succeeded);
        // The system's text, then the library's reason.
        QVERIFY2(rows[1].ResultText.startsWith(
                     QStringLiteral("rsiInitWsock Failed, rsiInitWsock(Host, Port) (connection to "))
                     && rows[1].ResultText.endsWith(QStringLiteral(" refused)")),
                 qPrintable(rows[1].ResultText));
        QVERIFY(rows[2].Succeeded);
        QCOMPARE(summary, QStringLiteral("Done, Total: 3 , Errors: 1"));
        QCOMPARE(status, summary);
        QVERIFY(stillOpenAfterNo);
        // The question is built anew on each click, so after a No the same text appears a second
        // time.
        const QString question = "You have Errors!\r\n" + summary + kCloseQuestion;
        QCOMPARE(dialogs.messageTexts(), QStringList({question, question}));
        // A warning, because only one of three machines failed. If none succeeds, the icon is
        // Error, as closeQuestions checks.
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Warning);
    }

    void closeQuestions_data()
    {
        QTest::addColumn<bool>("allFail");
        QTest::newRow("every machine failed") << true;
        QTest::newRow("no errors") << false;
    }
    void closeQuestions()
    {
        QFETCH(bool, allFail);
        test::ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes};
        // A single machine makes both extremes: with the unreachable one errors equal the total, 1
        // of 1, and with Machine 1 there are none.
        auto form = shown(opTestConnection, {allFail ? m_unreachable : m_ids[0]});
        run(form);
        QVERIFY(form.run->isFinished());
        form->bsSkinButtonCloseClick();
        QVERIFY(!form->isVisible());
        if (allFail) {
            // When every machine failed, the opening words change from "You have Errors!" to
            // "Action Failed!".
            QCOMPARE(dialogs.messageTexts(),
                     QStringList{"Action Failed!\r\nDone, Total: 1 , Errors: 1" + kCloseQuestion});
            QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Error);
        } else {
            QVERIFY(dialogs.asked.isEmpty()); // closes at once
        }
    }

    // A failed row shows the reason first and the raw bytes shortened; the
    // whole text is in the details below the list for the selected row.
    void failedRowShowsTheReasonFirst()
    {
        auto form = shown(opTestConnection, {m_ids[0], m_unreachable});
        run(form);
        QTreeWidgetItem* failed = form.list()->topLevelItem(1);
        // The stored text keeps the library's order, call first and reason in brackets at the end.
        // The list shows it turned round: "X (connection to H refused)" becomes "Connection to H
        // refused: X".
        const QString whole = form.rows()[1].ResultText;
        const QString shown = failed->text(TFormProgress::ColResult);
        QVERIFY2(shown.startsWith(QStringLiteral("Connection to 127.0.0.1:"))
                     && shown.endsWith(QStringLiteral(" refused: rsiInitWsock Failed, rsiInitWsock(Host, Port)")),
                 qPrintable(shown));
        QCOMPARE(form.list()->topLevelItem(0)->text(TFormProgress::ColResult), QStringLiteral("Succeeded"));
        auto* details = test::child<QPlainTextEdit>(*form.form, "MemoResult");
        // The details follow the current item, so the test selects the failed row and then goes
        // back to the first one to see the text replaced.
        form.list()->setCurrentItem(failed);
        QCOMPARE(details->toPlainText(), whole);
        form.list()->setCurrentItem(form.list()->topLevelItem(0));
        QCOMPARE(details->toPlainText(), QStringLiteral("Succeeded"));
    }

    // One machine's backup moves the gauge while it runs, not only at its end.
    void gaugeMovesDuringOneMachine()
    {
        auto form = shown(opBackupAllTemplates, {m_ids[0]});
        auto* gauge = test::child<QProgressBar>(*form.form, "bsSkinGauge1");
        QList<int> values;
        // Collects each new value; the signal comes only when the value really changes.
        connect(gauge, &QProgressBar::valueChanged, gauge, [&](int value) { values << value; });
        run(form);
        QVERIFY2(form.rows()[0].Succeeded, qPrintable(form.rows()[0].ResultText));
        // With one machine the gauge ends at 100, so a value strictly between 0 and 100 can only
        // come from progress within that machine.
        QVERIFY2(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }),
                 qPrintable(QString::number(values.size())));
        QCOMPARE(gauge->value(), gauge->maximum());
        // The gauge must not jump back, for example when a finished machine replaces its own
        // partial progress.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
    }

    void stopBetweenMachines_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("processed");
        // The click comes during the first machine, which is still finished and counted: 1
        // processed after Yes, the full 3 after No.
        QTest::newRow("Yes") << true << "Interrupted by the user!, Total: 1 , Errors: 0" << 1;
        QTest::newRow("No") << false << "Done, Total: 3 , Errors: 0" << 3;
    }
    void stopBetweenMachines()
    {
        QFETCH(bool, stop);
        test::ScriptedDialogs dialogs;
        dialogs.messageAnswers = {stop ? MsgResult::Yes : MsgResult::No};
        auto form = shown(opTestConnection, m_ids);
        // Clicks while row 0 is being worked on, when the button asks for a stop instead of
        // closing the window.
        run(form, [&](int row) {
            if (row == 0)
                form->bsSkinButtonCloseClick();
        });
        QCOMPARE(dialogs.messageTexts(), QStringList{kStopMachines});
        QTEST(form.run->summary(), "summary");
        QTEST(form.run->total(), "processed");
        QCOMPARE(form.rows()[0].Succeeded, true);
        // After a stop the rows not reached stay pending; after a No there are none left.
        QCOMPARE(form.rows()[1].Pending, stop);
        QCOMPARE(form->isVisible(), !stop); // closes by itself after a stop
        QCOMPARE(form.run->stopRequested(), stop);
    }

    void stopDuringDownload()
    {
        test::ScriptedDialogs dialogs;
        // The download asks first and the machine loop second; each takes one answer.
        dialogs.messageAnswers = {MsgResult::Yes, MsgResult::Yes};
        QVERIFY(ExecuteSql(ctx->SystemConnectionString, QStringLiteral("DELETE FROM Templates")));
        auto form = shown(opBackupAllTemplates, m_ids);
        run(form, [&](int row) {
            if (row == 0)
                form->bsSkinButtonCloseClick();
        });
        QCOMPARE(dialogs.messageTexts(),
                 QStringList({"Stop Downloading Users from Machine?\r\n\r\nNote: No records saved to local database.",
                              kStopMachines}));
        // Breaking off a download makes the row fail, so the summary has one error, while a stop
        // between machines leaves "Errors: 0".
        QVERIFY(form.rows()[0].Failed);
        QCOMPARE(form.rows()[0].ResultText, QStringLiteral("Interrupted by the user!"));
        QCOMPARE(form.run->summary(), QStringLiteral("Interrupted by the user!, Total: 1 , Errors: 1"));
        // The users already read are discarded, as the question announced: a backup is stored
        // whole or not at all.
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates")), 0);
    }

    void backupRecordsDownloadTime()
    {
        QVERIFY(ExecuteSql(ctx->SystemConnectionString, QStringLiteral("DELETE FROM Templates")));
        auto form = shown(opBackupAllTemplates, {m_ids[0], m_unreachable});
        QStringList progressTexts;
        QObject::connect(form.list()->model(), &QAbstractItemModel::dataChanged, form.form.get(), [&] {
            // The second machine changes the list too; without this test its updates would add
            // further copies of the first row's final text.
            if (form.run->currentRow() == 0)
                progressTexts << form.rows()[0].ResultText;
        });
        run(form);
        QCOMPARE(form.run->summary(), QStringLiteral("Done, Total: 2 , Errors: 1"));
        QCOMPARE(form.rows()[0].ResultText, QStringLiteral("OK, Users: 5, KB: 4, 256 U/B"));
        // The progress text, then how far the machine is (4 of its 5 users).
        QVERIFY2(progressTexts.contains(
                     QStringLiteral("Download Bank: 0 , Users: 4 , KBytes: 4, Templates/Bank: 256 (80 %)")),
                 qPrintable(progressTexts.join(QLatin1Char('\n'))));
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {m_ids[0]}),
                 5);
        // A column name cannot be bound as a parameter, so it is put into the statement with
        // arg(), while the id is bound. The names passed are literals of this test.
        const auto field = [this](const char* column, int id) {
            return ReadFirstFieldText(ctx->SystemConnectionString,
                                      QStringLiteral("SELECT %1 FROM Machine WHERE ID=?").arg(QLatin1String(column)),
                                      QLatin1String(column), {id});
        };
        QCOMPARE(field("NeverDownloaded", m_ids[0]), QStringLiteral("0"));
        QCOMPARE(field("LastDownloadDate", m_ids[0]), FormatDateText(QDate::currentDate()));
        // The test cannot know the exact time, so it checks only that a text of eight characters
        // was written.
        QCOMPARE(field("LastDownloadTime", m_ids[0]).size(), 8);
        // The failed machine keeps its flag, so only a completed backup is recorded.
        QCOMPARE(field("NeverDownloaded", m_unreachable), QStringLiteral("1"));
    }

    // A terminal that drops the line in the middle of the download: the row
    // fails, no half backup is kept, and the next machine is processed.
    void droppedLineDuringBackup()
    {
        QVERIFY(ExecuteSql(ctx->SystemConnectionString, QStringLiteral("DELETE FROM Templates")));
        emu::TerminalFaults faults;
        // The terminal answers some requests first, so the connection succeeds and the line breaks
        // only once the work is under way.
        faults.dropAfterRequests = 12;
        m_machines->terminal(0).setFaults(faults);
        auto form = shown(opBackupAllTemplates, {m_ids[0], m_ids[2]});
        run(form);
        // The terminal is shared with later tests, such as the poll, so the fault is taken back
        // before the checks, any of which may leave the slot early.
        m_machines->terminal(0).setFaults({});
        QVERIFY(form.rows()[0].Failed);
        QVERIFY(!form.rows()[0].ResultText.isEmpty());
        QVERIFY(form.rows()[1].Succeeded);
        QCOMPARE(form.run->summary(), QStringLiteral("Done, Total: 2 , Errors: 1"));
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {m_ids[0]}),
                 0);
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {m_ids[2]}),
                 2);
        // The broken connection must not leave the shared session marked as connected.
        QVERIFY(!m_session.Connected());
    }

    void deleteAllMarksRowsRemoved()
    {
        // User 101 is stored for two machines and user 102 for one, to show that only the rows of
        // the emptied machine are marked.
        insertTemplate(ctx->SystemConnectionString, 101, m_ids[2]);
        insertTemplate(ctx->SystemConnectionString, 102, m_ids[2]);
        insertTemplate(ctx->SystemConnectionString, 101, m_ids[1]);
        auto form = shown(opDeleteAllUserTemplates, {m_ids[2]});
        run(form);
        QVERIFY(form.rows()[0].Succeeded);
        // Terminal 2 stays empty from here on. The dropped-line test expects two users on it and
        // therefore has to stay ahead of this slot.
        QCOMPARE(m_machines->terminal(2).userCount(), 0);
        // The row of the other machine keeps its positive id; the order is that of the inserts
        // above.
        QCOMPARE(machineIdsOfUser(ctx->SystemConnectionString, 101), QList<int>({-m_ids[2], m_ids[1]}));
        QCOMPARE(machineIdsOfUser(ctx->SystemConnectionString, 102), QList<int>({-m_ids[2]}));
    }

    void removeSelectedPartialRow()
    {
        // Terminal 1 (HP3K) holds users 1-3; terminal 0 holds users 1-5 at first.
        for (int user : {1, 2, 8, 9})
            insertTemplate(ctx->SystemConnectionString, user, m_ids[1]);
        // Users 1 and 2 are on the terminal, 8 and 9 only in the database: two removals work and
        // two fail, which makes the row partial.
        auto form = shown(opRemoveSelectedTemplates, {m_ids[1], m_unreachable}, {"1,0", "2,0", "8,0", "9,0"});
        run(form);
        QVERIFY(form.rows()[0].Partial);
        QVERIFY(!form.rows()[0].Succeeded && !form.rows()[0].Failed);
        QCOMPARE(form->VSTMachinesGetImageIndexEx(0, TFormProgress::ColState), int(nsPartial));
        QCOMPARE(form.rows()[0].ResultText,
                 QStringLiteral("OK, \"2\" Record(s) Removed, \"2\" Records Failed (not found in the Machine)"));
        // A partial row is not counted as an error; the one error comes from the unreachable
        // machine.
        QCOMPARE(form.run->summary(), QStringLiteral("Done, Total: 2 , Errors: 1"));
        // All four rows are marked as removed, also those of users 8 and 9, since the terminal
        // does not hold them either. last() is used because users 1 and 2 can have older rows from
        // other machines.
        for (int user : {1, 2, 8, 9})
            QCOMPARE(machineIdsOfUser(ctx->SystemConnectionString, user).last(), -m_ids[1]);

        // None of them left on the terminal: the row fails.
        auto again = shown(opRemoveSelectedTemplates, {m_ids[1]}, {"1,0", "2,0"});
        run(again);
        QVERIFY(again.rows()[0].Failed);
    }

    void uploadRecordsCopies()
    {
        // Stored under machine 0 and unknown to the terminals, so finding this user on terminal 2
        // later proves the upload.
        insertTemplate(ctx->SystemConnectionString, 4242, 0);
        QStringList texts;
        auto form = shown(opUploadSelectedTemplates, {m_ids[2]}, {"4242,0"});
        // Connected before the run, because the progress text is replaced by the result when the
        // machine is done.
        QObject::connect(form.list()->model(), &QAbstractItemModel::dataChanged, form.form.get(),
                         [&] { texts << form.rows()[0].ResultText; });
        run(form);
        QVERIFY(form.rows()[0].Succeeded);
        QCOMPARE(form.rows()[0].ResultText, QStringLiteral("OK, User(s) Transfered"));
        QVERIFY(texts.contains(QStringLiteral("(100 %). Upload Template 1 / 1, User: 4242 - ")));
        // The upload adds a row for the target machine and leaves the source row as it was.
        QCOMPARE(machineIdsOfUser(ctx->SystemConnectionString, 4242), QList<int>({0, m_ids[2]}));
        QVERIFY(m_machines->terminal(2).user(QStringLiteral("4242")).has_value());
    }

    // "Update Machine Information" on M2 (an HP4K), Esc twice (or "Stop" and
    // the button again) while the run pauses before the work, then at once
    // the same on M1 (an HP2K): the window stays open and modal until its run
    // has ended, the second command is refused, and M1's row never gets M2's
    // figures.
    void closingDuringTheRunKeepsTheSession_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addRow("Esc twice") << false;
        QTest::addRow("Stop, then the button again") << true;
    }
    void closingDuringTheRunKeepsTheSession()
    {
        QFETCH(bool, byButton);
        const QString cs = ctx->SystemConnectionString;
        // Both rows are new, so neither has a model or an update recorded by an earlier test. M2
        // leads to the HP4K at index 3, M1 to the HP2K at index 2.
        const int m2 = m_machines->addMachineRow(cs, 3, QStringLiteral("M2"));
        const int m1 = m_machines->addMachineRow(cs, 2, QStringLiteral("M1"));
        test::ScriptedDialogs dialogs;
        bool escaped = false;
        bool visibleAfterEsc = false;
        // Starts as true, so the check at the end fails if the timer never got as far as reading
        // the button.
        bool buttonEnabledAfterEsc = true;
        int tries = 0;
        QTimer operatorHand; // Esc twice, then the second command
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (++tries > 3000)
                operatorHand.stop();
            auto* form = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
            auto* batch = form ? form->findChild<BatchRun*>() : nullptr;
            // Waits until the run is working on its first row. A press before that would test
            // closing before the start, not during the run.
            if (escaped || !batch || !batch->isRunning() || batch->currentRow() != 0)
                return;
            // Set, and the timer stopped, before the presses: these and the nested command can
            // process events, and a second tick would repeat the whole sequence.
            escaped = true;
            operatorHand.stop();
            for (int press = 0; press < 2; ++press) {
                if (byButton)
                    test::child<QPushButton>(*form, "bsSkinButtonClose")->click();
                else
                    QTest::keyClick(form, Qt::Key_Escape);
            }
            visibleAfterEsc = form->isVisible();
            buttonEnabledAfterEsc = test::child<QPushButton>(*form, "bsSkinButtonClose")->isEnabled();
            // Started from within the first command's modal loop. It is refused and returns, and
            // the first run then continues.
            RunBatchOperation(m_functions, opGetMachineInformation, {QString::number(m1)}, {}, {}, true, 1, 1);
        });
        // Without this helper a window that waits for "Done" would keep the modal loop, and with
        // it the test, from ending.
        QTimer doneHand; // any window left open after its run is closed with "Done"
        QObject::connect(&doneHand, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
            auto* batch = form ? form->findChild<BatchRun*>() : nullptr;
            if (batch && batch->isFinished())
                test::child<QPushButton>(*form, "bsSkinButtonClose")->click();
        });
        operatorHand.start(2);
        doneHand.start(20);
        // The 400 stands where the other calls pass 1: it makes the pause long enough for a timer
        // of 2 ms to strike before the machine's work begins.
        RunBatchOperation(m_functions, opGetMachineInformation, {QString::number(m2)}, {}, {}, true, 400, 1);
        // Keeps processing events until no modal window is left, since the checks below need both
        // commands to be over.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        doneHand.stop();

        QVERIFY(escaped);
        QVERIFY(visibleAfterEsc);
        QVERIFY(!buttonEnabledAfterEsc);
        // The busy text is the only message: neither the two presses nor the end of the first run
        // brings up a question.
        QCOMPARE(dialogs.messageTexts(), QStringList{BatchRun::busyText()});
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Error);
        const auto field = [&cs](const char* column, int id) {
            return ReadFirstFieldText(cs,
                                      QStringLiteral("SELECT %1 FROM Machine WHERE ID=?").arg(QLatin1String(column)),
                                      QLatin1String(column), {id});
        };
        QCOMPARE(field("ModelName", m2), QStringLiteral("HP4K")); // its machine's work was finished
        QVERIFY(field("ModelName", m1) != QStringLiteral("HP4K"));
        // The refused command wrote nothing, so M1 still counts as never updated.
        QCOMPARE(field("NeverUpdated", m1), QStringLiteral("1"));
        QVERIFY(!m_session.Connected());
        QVERIFY(!m_functions.RunInProgress());
    }

    // "Poll Raw Data" brings each terminal's new punches into Transactions once.
    void pollRawDataStoresThePunches()
    {
        // Only terminal 0 gets punches; terminal 1 shows that an empty log is a success with 0
        // new.
        m_machines->terminal(0).punch(QStringLiteral("1"));
        m_machines->terminal(0).punch(QStringLiteral("2"));
        auto form = shown(opPollRawData, {m_ids[0], m_ids[1]});
        run(form);
        QCOMPARE(form.run->summary(), QStringLiteral("Done, Total: 2 , Errors: 0"));
        QCOMPARE(form.rows()[0].ResultText, QStringLiteral("OK, Punches: 2 new"));
        QCOMPARE(form.rows()[1].ResultText, QStringLiteral("OK, Punches: 0 new"));
        // The punches are gone from the terminal once they are stored, so the next poll would not
        // bring them again.
        QCOMPARE(m_machines->terminal(0).punchCount(), 0);
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT ID FROM Transactions WHERE MachineID=?"),
                           {m_ids[0]}),
                 2);
    }
};

// Creates a QApplication, which the widgets of this test need, unlike the batch run test.
QTEST_MAIN(BatchWindowTest)
#include "BatchWindowTest.moc"
