// The batch run without any window, over emulated terminals on an SQLite
// system database: what it signals to a view, the stop questions through the
// dialog seam, ending without questions, and the database follow-ups.
#include "base/TextDateHelpers.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "operations/BatchRun.h"
#include "operations/TDM_Functions.h"

#include "EmulatedMachines.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace tv;

namespace {

// Port 0 lets the system choose a free port, and the local server is destroyed on return, which
// closes it again. Nothing listens on the returned number then, so a connection to it is refused
// at once and a test gets its failing machine without waiting.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class BatchRunTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;
    // Declared before m_functions, which takes the session and ctx in its initializer; members are
    // built in this order and destroyed in reverse. The slots share this one session, so a slot
    // that leaves it connected affects the next.
    TDM_HandPunch m_session{test::BuiltRsiLibrary()};
    TDM_Functions m_functions{m_session, ctx};

    test::TestDatabases m_dbs;
    std::unique_ptr<test::EmulatedMachines> m_machines;
    QList<int> m_ids; // machine rows of terminals 0 (HP2K, 4 users) and 1 (HP4K, 2 users)
    // The Machine row whose port is closed: a run that includes it gets exactly one failing row.
    int m_unreachable = 0;

    // Machine ids travel as text. Each entry of users is a "user,machine" pair, for example "2,0".
    // The pause is kept at 1 ms so that it adds next to nothing to a test.
    BatchRequest request(OperationKind operation, const QList<int>& machines, const QStringList& users = {})
    {
        BatchRequest r;
        r.operation = operation;
        for (int id : machines)
            r.machines << QString::number(id);
        r.users = users;
        r.pauseMs = 1;
        return r;
    }

private slots:
    // The connection string has to be set before the machine rows can be inserted through it. A
    // failing check here ends the setup, and Qt Test then skips the test slots instead of running
    // them on half a fixture.
    void initTestCase()
    {
        test::ShortenTerminalTimeouts();
        m_dbs.start();
        QString error;
        ctx->SystemConnectionString = m_dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!ctx->SystemConnectionString.isEmpty(), qPrintable(error));
        m_machines = std::make_unique<test::EmulatedMachines>();
        m_machines->addTerminal(QStringLiteral("HP2K"), 4);
        m_machines->addTerminal(QStringLiteral("HP4K"), 2);
        QVERIFY2(m_machines->start(&error), qPrintable(error));
        for (int i = 0; i < 2; ++i)
            m_ids << m_machines->addMachineRow(ctx->SystemConnectionString, i, QStringLiteral("Machine %1").arg(i + 1));
        m_unreachable = test::EmulatedMachines::insertMachineRow(ctx->SystemConnectionString, QStringLiteral("Nobody"),
                                                                 closedPort());
        m_session.Timings = TerminalTimings{0, 0, 5};
    }

    // Ends the terminals once the last slot is through, not later with the members of the test
    // object.
    void cleanupTestCase() { m_machines.reset(); }

    // What a view sees: the rows, the row being worked on, the status texts,
    // the machines done and the end, in that order.
    void signalsWhatAViewShows()
    {
        test::ScriptedDialogs dialogs;
        // Four ids give three rows: 0 is Machine 1, 1 the unreachable one and 2 Machine 2. The
        // failing machine sits in the middle to show that the loop goes on after it.
        BatchRun run(m_functions, request(opTestConnection, {m_ids[0], m_unreachable, 4711, m_ids[1]}));
        QSignalSpy loaded(&run, &BatchRun::rowsLoaded);
        QSignalSpy current(&run, &BatchRun::currentRowChanged);
        QSignalSpy status(&run, &BatchRun::statusTextChanged);
        QSignalSpy done(&run, &BatchRun::machinesDoneChanged);
        QSignalSpy finished(&run, &BatchRun::finished);
        QList<bool> workingWhenChanged;
        // The connection is direct, so the lambda runs inside the emission and reads the Working
        // flag as a view would find it at that moment.
        connect(&run, &BatchRun::rowChanged, this, [&](int row) { workingWhenChanged << run.rows().at(row).Working; });

        run.loadRows();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(run.rows().size(), 3); // 4711 is no machine
        QVERIFY(run.rows().at(0).Pending);
        run.run();

        QVERIFY(run.isFinished() && !run.isRunning());
        // One signal per row and none for dropped ids; the last one carries index 2.
        QCOMPARE(current.size(), 3);
        QCOMPARE(current.at(2).at(0).toInt(), 2);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("Working on Machine: Machine 1, Please wait ..."));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Done, Total: 3 , Errors: 1"));
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 3 , Errors: 1"));
        // The failed machine counts as done too, so the value ends at 3 and not at 2.
        QCOMPARE(done.last().at(0).toInt(), 3);
        QCOMPARE(finished.size(), 1);
        // True means that the run got through its list. It does not mean that each machine
        // succeeded: row 1 failed here.
        QCOMPARE(finished.first().at(0).toBool(), true);
        QVERIFY(workingWhenChanged.contains(true));
        // Working is cleared before the row's last change is signalled, otherwise a view would go
        // on showing the last row as busy.
        QCOMPARE(workingWhenChanged.last(), false);
        QVERIFY(run.rows().at(0).Succeeded && run.rows().at(2).Succeeded);
        QVERIFY(run.rows().at(1).Failed);
        QCOMPARE(run.errors(), 1);
        // Failures stay in the rows and the summary; the run itself asks nothing about them.
        QVERIFY(dialogs.asked.isEmpty());
        QVERIFY(!m_session.Connected());

        run.run(); // a finished run does not start again
        QCOMPARE(finished.size(), 1);
    }

    // The operator's stop is asked about; an end is not.
    void stopAndEnd_data()
    {
        QTest::addColumn<bool>("end");
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("completed");
        // A confirmed stop takes effect after the current machine: row 0 is finished and counted,
        // row 1 is not, which gives "Total: 1" without an error and completed as false.
        QTest::newRow("stop, Yes") << false << QList<MsgResult>{MsgResult::Yes}
                                   << QStringList{"Stop Processing Machines?"}
                                   << "Interrupted by the user!, Total: 1 , Errors: 0" << false;
        // A refused stop leaves no trace: both machines are processed and the run counts as
        // completed.
        QTest::newRow("stop, No") << false << QList<MsgResult>{MsgResult::No}
                                  << QStringList{"Stop Processing Machines?"} << "Done, Total: 2 , Errors: 0" << true;
        QTest::newRow("end") << true << QList<MsgResult>{} << QStringList{}
                             << "Interrupted by the user!, Total: 1 , Errors: 0" << false;
    }
    void stopAndEnd()
    {
        QFETCH(bool, end);
        QFETCH(QList<MsgResult>, answers);
        if (end)
            answers = {MsgResult::No}; // never asked
        test::ScriptedDialogs dialogs;
        // For an end no answer is prepared, and the comparison with the empty "asked" column below
        // fails if a question comes up after all.
        dialogs.messageAnswers = end ? QList<MsgResult>{} : answers;
        BatchRun run(m_functions, request(opSyncDateTime, m_ids));
        // The request arrives from inside run(), at the moment row 0 becomes the current one. That
        // row must still succeed, so neither request cuts this operation short.
        connect(&run, &BatchRun::currentRowChanged, this, [&](int row) {
            if (row == 0)
                end ? run.requestEnd() : run.requestStop();
        });
        QSignalSpy finished(&run, &BatchRun::finished);
        run.loadRows();
        run.run();
        QTEST(dialogs.messageTexts(), "asked");
        QTEST(run.summary(), "summary");
        QTEST(finished.first().at(0).toBool(), "completed");
        QVERIFY(run.rows().at(0).Succeeded);
        // stopRequested() reports a confirmed stop only. It stays false after the answer No and
        // also after an end, even though an end gives the same summary as a stop.
        const bool stopped = !end && answers.first() == MsgResult::Yes;
        QCOMPARE(run.stopRequested(), stopped);

        // Neither is taken after a run.
        run.requestStop();
        run.requestEnd();
        QCOMPARE(run.stopRequested(), stopped);
    }

    // The operator's Stop reaches a poll before its next bank: asked, the
    // poll ends with what it stored, the rest stays on the terminal.
    void stopDuringPoll()
    {
        test::ScriptedDialogs dialogs;
        // One request leads to two questions, so two answers are needed: the first is taken by the
        // poll, the second by the machine loop before it would go on to row 1.
        dialogs.messageAnswers = {MsgResult::Yes, MsgResult::Yes};
        emu::EmulatedTerminal& terminal = m_machines->terminal(0);
        // The capacity is raised first so that the log has room for the 3000 punches seeded next.
        terminal.setLogCapacity(5000);
        terminal.seedPunches(3000);
        BatchRun run(m_functions, request(opPollRawData, m_ids));
        connect(&run, &BatchRun::currentRowChanged, this, [&](int row) {
            if (row == 0)
                run.requestStop();
        });
        run.loadRows();
        run.run();
        QCOMPARE(dialogs.messageTexts(),
                 QStringList({"Stop Polling Punches?\r\n\r\nNote: the punches stored so far are kept.",
                              "Stop Processing Machines?"}));
        // The stop was requested before the first bank was read, so nothing had been stored: 0 new
        // here, and the 3000 punches are still on the terminal below.
        QCOMPARE(run.rows().at(0).ResultText, QStringLiteral("Interrupted by the user! Kept: 0 new."));
        QCOMPARE(terminal.punchCount(), 3000);
        // The interrupted machine is counted both as processed and as an error. In stopAndEnd the
        // machine could finish its work, and there the same stop gives "Errors: 0".
        QCOMPARE(run.summary(), QStringLiteral("Interrupted by the user!, Total: 1 , Errors: 1"));
    }

    // An end asked for during a download stops the download without the question.
    void endDuringDownload()
    {
        test::ScriptedDialogs dialogs;
        // Starts from an empty table, so the count of 0 at the end shows that this run stored
        // nothing.
        QVERIFY(ExecuteSql(ctx->SystemConnectionString, QStringLiteral("DELETE FROM Templates")));
        BatchRun run(m_functions, request(opBackupAllTemplates, m_ids));
        connect(&run, &BatchRun::rowChanged, this, [&](int row) {
            // A text with this start is the progress of a running download, so the end is
            // requested with users already read but the backup not complete.
            if (run.rows().at(row).ResultText.startsWith(QStringLiteral("Download Bank")))
                run.requestEnd();
        });
        run.loadRows();
        run.run();
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(run.rows().at(0).ResultText, QStringLiteral("Interrupted by the user!"));
        QCOMPARE(run.summary(), QStringLiteral("Interrupted by the user!, Total: 1 , Errors: 1"));
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates")), 0);
        // The flag is still 1 because the broken download is not recorded. This holds only while
        // no earlier slot has completed a backup of this row; slots run in the order of their
        // declaration.
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT NeverDownloaded FROM Machine WHERE ID=?"),
                                    QStringLiteral("NeverDownloaded"), {m_ids[0]}),
                 QStringLiteral("1"));
    }

    // A session left connected to one machine is not used for another: the
    // row fails with the reason, and the session stays with its machine.
    void sessionOfAnotherMachineIsNotUsed()
    {
        test::ScriptedDialogs dialogs;
        // A second row for terminal 0, which no run has updated yet, so its NeverUpdated can show
        // whether this run wrote anything.
        const int fresh = m_machines->addMachineRow(ctx->SystemConnectionString, 0, QStringLiteral("Fresh"));
        QString text;
        // Opened outside a run, so the session is already connected to the HP4K when the run wants
        // it for another machine.
        QVERIFY2(m_functions.OpenMachineSession(m_ids[1], text), qPrintable(text)); // the HP4K
        BatchRun run(m_functions, request(opGetMachineInformation, {fresh}));
        run.loadRows();
        run.run();
        QVERIFY(run.rows().at(0).Failed);
        QCOMPARE(run.rows().at(0).ResultText,
                 QStringLiteral("The terminal session is in use by machine \"%1\"; machine \"%2\" was not opened.")
                     .arg(m_ids[1])
                     .arg(fresh));
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 1 , Errors: 1"));
        QVERIFY(m_session.Connected());
        // The refused run must not close or redirect a session it did not open.
        QCOMPARE(m_session.Connection().MachineID, m_ids[1]);
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT NeverUpdated FROM Machine WHERE ID=?"),
                                    QStringLiteral("NeverUpdated"), {fresh}),
                 QStringLiteral("1"));
        // The test opened the session, so the test closes it; left open, it would make runs on
        // other machines in the later slots fail for the same reason.
        m_functions.CloseMachineSession();
        QVERIFY(dialogs.asked.isEmpty());
    }

    // A run started while another one is going does nothing and says why.
    void oneRunAtATime()
    {
        test::ScriptedDialogs dialogs;
        BatchRun first(m_functions, request(opTestConnection, {m_ids[0]}));
        BatchRun second(m_functions, request(opTestConnection, {m_ids[1]}));
        QSignalSpy secondFinished(&second, &BatchRun::finished);
        // The second run is started from a signal of the first, which puts its run() inside the
        // first one's call. It has to return at once, and afterwards the first still completes its
        // machine.
        connect(&first, &BatchRun::currentRowChanged, this, [&] {
            QVERIFY(m_functions.RunInProgress());
            second.loadRows();
            second.run();
        });
        first.loadRows();
        first.run();
        QVERIFY(first.rows().at(0).Succeeded);
        QCOMPARE(second.summary(), BatchRun::busyText());
        QCOMPARE(secondFinished.size(), 1);
        // The refused run still signals its end, with false, so a view that waits for finished()
        // is not left waiting.
        QCOMPARE(secondFinished.first().at(0).toBool(), false);
        // Loading rows is allowed while another run is going. Only the work is refused: the row
        // stays pending and the total stays 0.
        QVERIFY(second.rows().at(0).Pending);
        QCOMPARE(second.total(), 0);
        QVERIFY(!m_functions.RunInProgress());

        // The lock ends with the first run, so a new run on the same machine now works.
        BatchRun third(m_functions, request(opTestConnection, {m_ids[1]}));
        third.loadRows();
        third.run();
        QVERIFY(third.rows().at(0).Succeeded);
        QVERIFY(dialogs.asked.isEmpty());
    }

    // The follow-up statements of the backup, the upload and the removal.
    void followUps()
    {
        test::ScriptedDialogs dialogs;
        QVERIFY(ExecuteSql(ctx->SystemConnectionString, QStringLiteral("DELETE FROM Templates")));
        BatchRun backup(m_functions, request(opBackupAllTemplates, {m_ids[1]}));
        backup.loadRows();
        backup.run();
        QVERIFY2(backup.rows().at(0).Succeeded, qPrintable(backup.rows().at(0).ResultText));
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT LastDownloadDate FROM Machine WHERE ID=?"),
                                    QStringLiteral("LastDownloadDate"), {m_ids[1]}),
                 FormatDateText(QDate::currentDate()));
        // The table was emptied before, so the two rows are the two users of terminal 1.
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {m_ids[1]}),
                 2);

        // Terminal 1's users go to terminal 0 and are recorded there.
        BatchRun upload(m_functions, request(opUploadSelectedTemplates, {m_ids[0]},
                                             {QStringLiteral("1,%1").arg(m_ids[1]), QStringLiteral("2,0")}));
        // User 1 is named with the machine its template was backed up from, user 2 with machine 0.
        // Both forms are accepted, although the backup stored the two templates under m_ids[1].
        upload.loadRows();
        upload.run();
        QVERIFY2(upload.rows().at(0).Succeeded, qPrintable(upload.rows().at(0).ResultText));
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {m_ids[0]}),
                 2);

        BatchRun remove(m_functions, request(opRemoveSelectedTemplates, {m_ids[0]}, {QStringLiteral("2,0")}));
        remove.loadRows();
        remove.run();
        QVERIFY(remove.rows().at(0).Succeeded);
        // A removal keeps the template row and negates its MachineID: a row of machine 1 would
        // then read -1. The template itself stays in the database.
        QCOMPARE(CountRows(ctx->SystemConnectionString,
                           QStringLiteral("SELECT * FROM Templates WHERE MachineID=? AND UserID=2"), {-m_ids[0]}),
                 1);
        QVERIFY(dialogs.asked.isEmpty());
    }
};

// Creates a QCoreApplication, so the test runs without a display and the batch run has to manage
// without widgets.
QTEST_GUILESS_MAIN(BatchRunTest)
#include "BatchRunTest.moc"
