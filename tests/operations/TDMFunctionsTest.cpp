// The per-machine operations against emulated terminals over loopback TCP on
// an SQLite system database, and the backup's storing transaction on both
// engines.
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "operations/FkeyFilePreparation.h"
#include "operations/TDM_Functions.h"

#include "EmulatedMachines.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace tv;

namespace {

// Nine bytes as 18 hex digits, the length a stored template must have: the four-digit "0A1B" in
// storeBackupLines is refused. The two constants differ in every byte, so a comparison tells which
// copy ended up in a row or on the terminal.
const QString kTemplate = QStringLiteral("0A1B2C3D4E5F607182");
const QString kNewerTemplate = QStringLiteral("112233445566778899");

// One recorded progress callback. The name stands last here but comes before index and count in
// the callbacks' parameter list, so the initialisers in the recording lambdas are reordered by
// hand. Keep both in step when a field is added, because swapped ints would still compile.
struct ProgressCall {
    int phase, source, user, index, count;
    QString name;
};

// One terminal, its machine row and an open session on a fresh database.
struct Rig {
    // The context is held by reference and must outlive the rig. The member order matters too:
    // functions is built from session and context, so both are declared before it.
    explicit Rig(const AppContext& context) : context(context) {}
    const AppContext& context;
    test::EmulatedMachines machines;
    TDM_HandPunch session{test::BuiltRsiLibrary()};
    TDM_Functions functions{session, context, [](const QString& id) { return QStringLiteral("Name ") + id; }};
    // Points at a terminal that belongs to machines. It is null until open() has run, and
    // machineId is 0 until then as well, so a test must not use either one before open() has
    // succeeded.
    emu::EmulatedTerminal* terminal = nullptr;
    int machineId = 0;

    // Brings the rig up in a fixed order: terminal, emulator start, machine row, timings, session.
    // The timings are set before the session opens so that the opening runs with them too. A
    // failure is logged and returned as false rather than asserted, because a QVERIFY in here
    // would leave only this helper; callers wrap the call in QVERIFY themselves.
    bool open(const QString& model, int users, int capacity = 7000)
    {
        terminal = &machines.addTerminal(model, users, capacity);
        QString error;
        if (!machines.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        machineId = machines.addMachineRow(context.SystemConnectionString, 0, QStringLiteral("Terminal"));
        session.Timings = TerminalTimings{0, 0, 5};
        if (!functions.OpenMachineSession(machineId, error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }
    // Runs before the members are destroyed, so the session is closed while the emulated terminal
    // still exists. It also runs when a QVERIFY leaves the test early or open() failed halfway, so
    // closing has to cope with a session that was not opened.
    ~Rig() { functions.CloseMachineSession(); }
};

// Reads one machine's rows in ID order, which for these tests is the order of insertion. Columns
// by index: 0 ID, 1 UserID, 2 Template, 3 Authority, 4 Reject, 5 TimeZone. The tests address cells
// by these numbers, so new columns belong at the end.
QList<QList<QVariant>> templateRows(const QString& cs, int machineId)
{
    QList<QList<QVariant>> rows;
    SqlSession db(cs);
    SqlResult r = db.exec(QStringLiteral("SELECT ID, UserID, Template, Authority, Reject, TimeZone FROM Templates "
                                         "WHERE MachineID=? ORDER BY ID"),
                          {machineId});
    // The explicit conversions give both database engines the same variant types, so whole rows
    // can be compared with QCOMPARE.
    while (r.next())
        rows << QList<QVariant>{r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toString(),
                                r.value(3).toInt(),      r.value(4).toInt(), r.value(5).toInt()};
    return rows;
}

// Adds one stored copy with Reject and TimeZone 0. QVERIFY returns from this helper alone: a
// failed insert marks the test as failed, but the calling test runs on to its next line.
void insertTemplate(const QString& cs, int userId, int machineId, const QString& templateText, int authority = 1)
{
    QVERIFY(
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                                  "VALUES (?, ?, ?, ?, 0, 0)"),
                   {userId, machineId, templateText, authority}));
}

} // namespace

class TDMFunctionsTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    test::TestDatabases m_dbs;

    // Qt Test calls init() before every test function and again for every data row, so no row sees
    // templates or machines left by an earlier one. If the database cannot be made, the check
    // fails inside init() and the test function itself is skipped.
    void freshSqlite()
    {
        QString error;
        ctx->SystemConnectionString = m_dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!ctx->SystemConnectionString.isEmpty(), qPrintable(error));
    }

private slots:
    void initTestCase()
    {
        // Done once, before the first session is opened, so that tests which wait for a terminal's
        // answer stay short. The databases are started here because init() asks for one right
        // afterwards.
        test::ShortenTerminalTimeouts();
        m_dbs.start();
    }

    void init() { freshSqlite(); }

    void selectionLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("machine");
        QTest::addColumn<QString>("error");
        QTest::newRow("user and machine") << "1234,7" << true << 1234 << 7 << "";
        QTest::newRow("newest copy") << "5,0" << true << 5 << 0 << "";
        // With no comma the message quotes an empty part, not the text that was given.
        QTest::newRow("no comma") << "1234" << false << 0 << 0 << "'' is not a valid integer value";
        QTest::newRow("user not a number") << "x1,7" << false << 0 << 0 << "'x1' is not a valid integer value";
        QTest::newRow("machine not a number") << "12,7b" << false << 0 << 0 << "'7b' is not a valid integer value";
        // The line is split at the first comma only: "12,7,1" gives user "12" and machine "7,1",
        // and the second part then fails as a whole number.
        QTest::newRow("second comma") << "12,7,1" << false << 0 << 0 << "'7,1' is not a valid integer value";
    }
    void selectionLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        UserSelectionLine s;
        QString error;
        QCOMPARE(ParseUserSelectionLine(line, s, error), ok);
        // The parsed numbers are compared on success alone and the message on failure alone. The
        // zeros in the failing rows are placeholders that are not checked.
        if (ok) {
            QTEST(s.UserID, "user");
            QTEST(s.MachineID, "machine");
        } else {
            QTEST(error, "error");
        }
    }

    void machineInformation()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP3K"), 3));
        uint16_t logs = 0, logCap = 0, enrolled = 0, cap = 0;
        QString text;
        QVERIFY2(rig.functions.UpdateMachineInformation(rig.machineId, logs, logCap, enrolled, cap, text),
                 qPrintable(text));
        QVERIFY2(text.startsWith(QStringLiteral("OK, HP3K, ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(", Prom: ")));
        // The model and Prom texts come from the terminal; comparing with the trimmed copy makes
        // sure no padding is left at either end of the line.
        QCOMPARE(text, text.trimmed());
        QCOMPARE(enrolled, uint16_t(3));
        QCOMPARE(cap, uint16_t(7000));
        // The count is compared as a number, so it does not matter whether the engine hands the
        // column out as "3" or "3.0".
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT UsersEnrolled FROM Machine WHERE ID=?"),
                                    QStringLiteral("UsersEnrolled"), {rig.machineId})
                     .toDouble(),
                 3.0);
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT ModelName FROM Machine WHERE ID=?"),
                                    QStringLiteral("ModelName"), {rig.machineId}),
                 QStringLiteral("HP3K"));
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT NeverUpdated FROM Machine WHERE ID=?"),
                                    QStringLiteral("NeverUpdated"), {rig.machineId}),
                 QStringLiteral("0"));

        // The counters are handed out even when the row is missing.
        enrolled = 0;
        // The session still talks to the rig's terminal; only the row ID is wrong. Because
        // enrolled was reset to 0, the 3 checked below must come from this call and not from the
        // earlier one. The same text parameter that carried the summary now carries the error.
        QVERIFY(!rig.functions.UpdateMachineInformation(4711, logs, logCap, enrolled, cap, text));
        QCOMPARE(text, QStringLiteral("Machine with ID \"4711\" not found!"));
        QCOMPARE(enrolled, uint16_t(3));
    }

    void simpleOperations()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 4));
        QString text;
        // The second argument asks for a beep. The silent call comes first, so the empty list
        // after it and the single entry after the next call show that the flag alone makes the
        // difference.
        QVERIFY(rig.functions.TestMachineConnection(rig.machineId, false, text));
        QCOMPARE(text, QStringLiteral("Succeeded"));
        QVERIFY(rig.terminal->beeps().isEmpty());
        QVERIFY(rig.functions.TestMachineConnection(rig.machineId, true, text));
        QCOMPARE(rig.terminal->beeps(), (QList<QPair<int, int>>{{7, 7}}));
        QVERIFY(rig.functions.SyncDateTime(rig.machineId, text));
        QCOMPARE(text, QStringLiteral("OK, Date/Time Sync."));
        QVERIFY(rig.functions.CalibrateMachine(rig.machineId, text));
        QCOMPARE(text, QStringLiteral("OK, Machine Calibrated"));
        QCOMPARE(rig.terminal->calibrationCount(), 1);
        // A model without user messages refuses with false and names itself in the text. The
        // session stays usable after the refusal, as the following calls on the same rig show.
        QVERIFY(!rig.functions.ClearAllUserMessages(rig.machineId, text));
        QCOMPARE(text, QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: HP2K"));
        QVERIFY(rig.functions.ClearFkeyMenus(rig.machineId, text));
        QCOMPARE(text, QStringLiteral("OK, FKEY Menu Cleared."));
        // Comes last because it empties the terminal. The operation also writes the count back to
        // the machine's row, which the query below reads.
        QVERIFY(rig.functions.ClearAllUsers(rig.machineId, text));
        QCOMPARE(text, QStringLiteral("OK, Machine Users Cleared"));
        QCOMPARE(rig.terminal->userCount(), 0);
        // The machine's row follows the cleared terminal.
        QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString,
                                    QStringLiteral("SELECT UsersEnrolled FROM Machine WHERE ID=?"),
                                    QStringLiteral("UsersEnrolled"), {rig.machineId})
                     .toDouble(),
                 0.0);
    }

    // A terminal without users is a successful backup with zero totals, not an error. The U/B
    // figure depends on the model and not on the number of users: the HP2K reports 256 here and
    // also with 300 users in backupTwiceEditsRows.
    void backupEmptyTerminal_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("text");
        QTest::newRow("HP2K") << "HP2K"
                              << "OK, Users: 0, KB: 0, 256 U/B";
        QTest::newRow("HP4K") << "HP4K"
                              << "OK, Users: 0, KB: 0, 53 U/B";
    }
    void backupEmptyTerminal()
    {
        QFETCH(QString, model);
        Rig rig(ctx);
        QVERIFY(rig.open(model, 0));
        QString text;
        QVERIFY2(rig.functions.BackupAllTemplates(rig.machineId, {}, text), qPrintable(text));
        QTEST(text, "text");
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates")), 0);
    }

    void backupTwiceEditsRows()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 300));
        // Same user ID but the next machine's number. If the backup matched rows by user alone, it
        // would overwrite this copy instead of adding one for its own machine, and the counts
        // below would be off.
        insertTemplate(ctx->SystemConnectionString, 7, rig.machineId + 1,
                       kTemplate); // another machine's copy stays alone
        int banks = 0;
        QString text;
        QVERIFY2(rig.functions.BackupAllTemplates(
                     rig.machineId, [&](int, int, int, int, bool&) { ++banks; }, text),
                 qPrintable(text));
        QCOMPARE(text, QStringLiteral("OK, Users: 300, KB: 8, 256 U/B"));
        // More calls than users: progress is reported for the banks that are read as well as for
        // the 300 users.
        QVERIFY(banks > 300);
        const auto first = templateRows(ctx->SystemConnectionString, rig.machineId);
        QCOMPARE(first.size(), 300);
        // The first backup appends in user order, so index 6 holds user 7. His stored template is
        // then compared with the one read straight from the terminal, which ties the backup's bulk
        // path to the single-record path.
        QCOMPARE(first.at(6).at(1).toInt(), 7);
        QString tpl;
        int authority = 0, reject = 0, zone = 0;
        QVERIFY(rig.session.GetUserRecord(QStringLiteral("7"), tpl, authority, reject, zone, text));
        QCOMPARE(first.at(6).at(2).toString(), tpl);

        // User 3 leaves the terminal, user 5 is written anew with another template.
        QVERIFY(rig.session.RemoveUserRecord(QStringLiteral("3"), text));
        QVERIFY(rig.session.RemoveUserRecord(QStringLiteral("5"), text));
        // The numbers go in as time zone, reject, authority, the reverse of what GetUserRecord
        // hands out. So 2, 10, 3 must show up below as Authority 3, Reject 10 and TimeZone 2;
        // three different values make a swap visible.
        QVERIFY(rig.session.PutUserRecord(QStringLiteral("5"), kNewerTemplate, 2, 10, 3, text));
        QVERIFY2(rig.functions.BackupAllTemplates(rig.machineId, {}, text), qPrintable(text));
        QCOMPARE(text, QStringLiteral("OK, Users: 299, KB: 8, 256 U/B"));
        const auto second = templateRows(ctx->SystemConnectionString, rig.machineId);
        // The terminal now has 299 users but the table keeps 300 rows: a backup updates and
        // appends, and does not delete the rows of users who have left the terminal. Equal IDs in
        // the loop show that existing rows are edited in place and not deleted and inserted again.
        QCOMPARE(second.size(), 300);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(second.at(i).at(0), first.at(i).at(0)); // same rows, no duplicates
        QCOMPARE(second.at(2), first.at(2));                 // user 3 keeps his row
        QCOMPARE(second.at(4).at(2).toString(), kNewerTemplate);
        QCOMPARE(second.at(4).at(3).toInt(), 3);
        QCOMPARE(second.at(4).at(4).toInt(), 10);
        QCOMPARE(second.at(4).at(5).toInt(), 2);
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"),
                           {rig.machineId + 1}),
                 1);
    }

    void backupFailingFetchWritesNothing()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 20));
        insertTemplate(ctx->SystemConnectionString, 1, rig.machineId, kNewerTemplate);
        emu::TerminalFaults faults;
        // The terminal knows users by ten digits with leading zeros, so the fault has to name user
        // 12 in that form to match.
        faults.failUserId = QStringLiteral("0000000012");
        rig.terminal->setFaults(faults);
        QString text;
        QVERIFY(!rig.functions.BackupAllTemplates(rig.machineId, {}, text));
        QVERIFY2(text.contains(QStringLiteral("Error Getting User Record of Data \"0000000012")), qPrintable(text));
        const auto rows = templateRows(ctx->SystemConnectionString, rig.machineId);
        // Users before 12 can be read, yet user 1's row still has the old template and no other
        // row was added. Records are therefore gathered first and stored only after the whole
        // download has succeeded.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(2).toString(), kNewerTemplate);
    }

    // A terminal that answers the user-record requests with another user's
    // record fails the backup with the machine's rows as they were.
    void backupStoresOnlyTheUsersAskedFor_data()
    {
        QTest::addColumn<QString>("answerUserId");
        QTest::addColumn<uint>("answerAuthority");
        QTest::newRow("another user") << "0000004242" << 0u;
        QTest::newRow("another user, impossible authority") << "0000004242" << 0x7FFFFFFFu;
        // Here the answer to the request for user 1 is correct and goes wrong from user 2 on. User
        // 1's row must still stay unchanged, although a valid record for him was received.
        QTest::newRow("user 1 for everyone") << "0000000001" << 0u;
    }
    void backupStoresOnlyTheUsersAskedFor()
    {
        QFETCH(QString, answerUserId);
        QFETCH(uint, answerAuthority);
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 20));
        insertTemplate(ctx->SystemConnectionString, 1, rig.machineId, kNewerTemplate);
        insertTemplate(ctx->SystemConnectionString, 2, rig.machineId, kNewerTemplate);
        const auto before = templateRows(ctx->SystemConnectionString, rig.machineId);
        emu::TerminalFaults faults;
        faults.answerUserId = answerUserId;
        faults.answerAuthority = answerAuthority;
        rig.terminal->setFaults(faults);
        QString text;
        QVERIFY(!rig.functions.BackupAllTemplates(rig.machineId, {}, text));
        QVERIFY2(text.startsWith(QStringLiteral("Reading stopped at user ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("another user's record! Error Getting User Record of Data")),
                 qPrintable(text));
        QCOMPARE(templateRows(ctx->SystemConnectionString, rig.machineId), before);

        QString templ;
        int authority = 0, reject = 0, zone = 0;
        // The same check works for a single record. User 2 is asked for because none of the three
        // data rows answers with him. The message quotes the ID as the caller passed it, without
        // leading zeros.
        QVERIFY(!rig.session.GetUserRecord(QStringLiteral("2"), templ, authority, reject, zone, text));
        QCOMPARE(text, QStringLiteral("The terminal answered the request for user \"2\" with another user's record!"));
    }

    void backupInterrupted()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 10));
        QString text;
        int calls = 0;
        QVERIFY(!rig.functions.BackupAllTemplates(
            rig.machineId, [&](int, int, int, int, bool& stop) { stop = ++calls == 5; }, text));
        QCOMPARE(text, QStringLiteral("Interrupted by the user!"));
        QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Templates")), 0);
    }

    // The storing step on both engines, and on SQLite through the ODBC
    // provider (where every row is a statement of its own): many rows, edits
    // and appends, and a failure at any point leaves the machine's rows as
    // they were.
    void storeBackupLines_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("odbc");
        QTest::addColumn<QString>("fault"); // "", "bad line", "database"
        // Both engines get all three outcomes. The two ODBC rows below reuse the SQLite file and
        // leave out the bad line.
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s", engine) << engine << false << "";
            QTest::addRow("%s, bad line", engine) << engine << false << "bad line";
            QTest::addRow("%s, database error", engine) << engine << false << "database";
        }
        QTest::addRow("sqlite through odbc") << "sqlite" << true << "";
        QTest::addRow("sqlite through odbc, database error") << "sqlite" << true << "database";
    }
    void storeBackupLines()
    {
        // Besides systemCs the macro brings engine into scope, which the choice of the refusing
        // statement further down relies on.
        TV_SYSTEM_DATABASE(m_dbs, systemCs);
        QFETCH(bool, odbc);
        QFETCH(QString, fault);
        const QString sqlitePrefix = QStringLiteral("Provider=SQLite;Data Source=");
        QVERIFY(!odbc || systemCs.startsWith(sqlitePrefix));
        // The SQLite ODBC driver (libsqliteodbc) on the same file.
        const QString cs =
            odbc ? QStringLiteral("Provider=ODBC;Driver=SQLite3;Database=") + systemCs.mid(sqlitePrefix.size())
                 : systemCs;
        // The helper inserts take their connection from ctx while the storing call gets cs
        // directly, so the context has to be switched to the same string, or the ODBC rows would
        // mix two providers in one test.
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const int machine = 3;
        for (int user = 1; user <= 150; ++user)
            insertTemplate(ctx->SystemConnectionString, user, machine, kTemplate);
        // The starting rows: users 1 to 150, then user 400 at index 150, who will not be in the
        // download, then a copy for the next machine, which has to survive as well. The snapshot
        // taken next holds 151 rows.
        insertTemplate(ctx->SystemConnectionString, 400, machine, kTemplate);
        insertTemplate(ctx->SystemConnectionString, 5, machine + 1, kTemplate);
        const auto before = templateRows(ctx->SystemConnectionString, machine);

        QStringList lines;
        // Builds the download lines, with the user padded to ten digits: user 1 gives
        // "0000000001,112233445566778899,2,9,1", that is user, template, authority, reject and
        // time zone. Users 1 to 150 exist and are edited; 151 to 350 are new.
        for (int user = 1; user <= 350; ++user)
            lines << QStringLiteral("%1,%2,2,9,1").arg(user, 10, 10, QLatin1Char('0')).arg(kNewerTemplate);
        if (fault == QLatin1String("bad line"))
            lines[260] = QStringLiteral("0000000261,0A1B,2,9,1");
        if (fault == QLatin1String("database")) {
            // User 300 is among the appended ones, so the edits and the first 149 appends are
            // accepted before the database refuses. The trigger fires on inserts alone, and no
            // stored row has UserID 300, so the constraint can be added to the filled table.
            const QString refuse =
                engine == QLatin1String("sqlite")
                    ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Templates WHEN NEW.UserID = 300 "
                                     "BEGIN SELECT RAISE(ABORT, 'user 300 refused'); END")
                    : QStringLiteral("ALTER TABLE Templates ADD CONSTRAINT refuse CHECK (UserID <> 300)");
            // DDL cannot be prepared on PostgreSQL: run it directly.
            QString error;
            // The connection lives in this block only and is let go before the storing call starts
            // its own work on the table.
            auto connection = ConnectionPool::acquire(cs, &error);
            QVERIFY2(connection, qPrintable(error));
            QSqlQuery ddl(connection->database());
            QVERIFY2(ddl.exec(refuse), qPrintable(ddl.lastError().text()));
        }

        QString text;
        // A static call: storing needs a connection string, a machine number and the lines, but no
        // terminal session, which is why this test has no rig.
        const bool ok = TDM_Functions::StoreBackupLines(cs, machine, lines, text);
        QVERIFY2(ok == fault.isEmpty(), qPrintable(text));
        const auto after = templateRows(ctx->SystemConnectionString, machine);
        if (!ok) {
            if (fault == QLatin1String("bad line"))
                QCOMPARE(text, QStringLiteral("Invalid User Template Length!. User Record: \"0000000261,0A1B,2,9,1\""));
            else
                QVERIFY2(text.contains(QStringLiteral(". User Record: \"")), qPrintable(text));
            QCOMPARE(after, before);
            return;
        }
        // 150 edited rows, user 400 and 200 appended ones make 351.
        QCOMPARE(after.size(), 351);
        for (int i = 0; i < 150; ++i)
            QCOMPARE(after.at(i).at(0), before.at(i).at(0));
        QCOMPARE(after.at(150), before.at(150)); // user 400 is not on the terminal: untouched
        for (const auto& row : after) {
            if (row.at(1).toInt() == 400)
                continue;
            QCOMPARE(row.at(2).toString(), kNewerTemplate);
            QCOMPARE(row.at(3).toInt(), 2);
            QCOMPARE(row.at(4).toInt(), 9);
            QCOMPARE(row.at(5).toInt(), 1);
        }
        QCOMPARE(after.last().at(1).toInt(), 350); // appended in download order
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"), {machine + 1}), 1);
    }

    void uploadNoSpace()
    {
        Rig rig(ctx);
        // 505 users in a terminal for 512 leave 7 free places, fewer than the 10 requested. The
        // space is checked for the whole selection up front: no progress call is made and not even
        // the first 7 users are sent.
        QVERIFY(rig.open(QStringLiteral("HP2K"), 505, 512));
        QStringList lines;
        for (int user = 1001; user <= 1010; ++user) {
            insertTemplate(ctx->SystemConnectionString, user, 0, kTemplate);
            lines << QStringLiteral("%1,0").arg(user);
        }
        int calls = 0;
        QString text;
        QVERIFY(!rig.functions.UploadSelectedTemplates(
            rig.machineId, lines, [&](int, int, int, const QString&, int, int, bool&) { ++calls; }, text));
        QCOMPARE(text, QStringLiteral("Machine has no space for more (10) Templates, The Free Space is (7 / 512)!"));
        QCOMPARE(calls, 0);
        QCOMPARE(rig.terminal->userCount(), 505);
    }

    void uploadUsesChosenCopy()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 2));
        // Both users have an older copy from machine 8 and a newer one from machine 9, with four
        // different authorities. "42,0" must pick the newest, authority 4, while "43,8" must pick
        // the named machine's copy, authority 2, although a newer one exists.
        insertTemplate(ctx->SystemConnectionString, 42, 8, kTemplate, 1);
        insertTemplate(ctx->SystemConnectionString, 42, 9, kNewerTemplate, 4); // the newest copy
        insertTemplate(ctx->SystemConnectionString, 43, 8, kTemplate, 2);
        insertTemplate(ctx->SystemConnectionString, 43, 9, kNewerTemplate, 5);
        QList<ProgressCall> calls;
        QString text;
        QVERIFY2(rig.functions.UploadSelectedTemplates(
                     rig.machineId, {QStringLiteral("42,0"), QStringLiteral("43,8")},
                     [&](int phase, int source, int user, const QString& name, int index, int count, bool&) {
                         calls << ProgressCall{phase, source, user, index, count, name};
                     },
                     text),
                 qPrintable(text));
        QCOMPARE(text, QStringLiteral("OK, User(s) Transfered"));
        // Two calls per user, phase 0 and then phase 1, so two users give four. The last one is
        // user 43 in phase 1, and index counts from 1: 2 of 2. The source passed on is the machine
        // number from the line.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(0).phase, 0);
        QCOMPARE(calls.at(1).phase, 1);
        QCOMPARE(calls.at(3).source, 8);
        QCOMPARE(calls.at(3).user, 43);
        QCOMPARE(calls.at(3).index, 2);
        QCOMPARE(calls.at(3).count, 2);
        QCOMPARE(calls.at(3).name, QStringLiteral("Name 43"));
        QString tpl;
        int authority = 0, reject = 0, zone = 0;
        QVERIFY(rig.session.GetUserRecord(QStringLiteral("42"), tpl, authority, reject, zone, text));
        QCOMPARE(tpl, kNewerTemplate);
        QCOMPARE(authority, 4);
        QVERIFY(rig.session.GetUserRecord(QStringLiteral("43"), tpl, authority, reject, zone, text));
        QCOMPARE(tpl, kTemplate);
        QCOMPARE(authority, 2);

        // A user without a backup copy stops the upload; the users before stay.
        QVERIFY(!rig.functions.UploadSelectedTemplates(rig.machineId, {QStringLiteral("44,0")}, {}, text));
        QCOMPARE(text, QStringLiteral("Record with UserID \"44\" and MachineID \"0\" not found!"));
    }

    void removeWithMissingUsers()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP2K"), 3));
        QList<ProgressCall> calls;
        // Starts at -1 so that the 2 checked below must have been written by the call.
        int failures = -1;
        QString text;
        // Users 77 and 78 are not on the terminal. They are counted and skipped, and the call
        // still returns true, so a caller has to look at failures to learn about them. Five lines
        // give ten progress calls, because the missing users also report both phases.
        QVERIFY(rig.functions.RemoveSelectedTemplates(
            rig.machineId, {"1,0", "77,0", "2,0", "3,0", "78,0"},
            [&](int phase, int source, int user, const QString& name, int index, int count, bool&) {
                calls << ProgressCall{phase, source, user, index, count, name};
            },
            failures, text));
        QCOMPARE(text, QStringLiteral("OK, \"3\" Record(s) Removed, \"2\" Records Failed (not found in the Machine)"));
        QCOMPARE(failures, 2);
        QCOMPARE(calls.size(), 10);
        int phaseOne = 0;
        for (const auto& c : calls)
            phaseOne += c.phase;
        QCOMPARE(phaseOne, 5);
        QCOMPARE(rig.terminal->userCount(), 0);
    }

    void names_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("HP2K refused") << "HP2K" << false
                                      << "Users Messages only supported on HP 4000. Current Machine Model: HP2K";
        QTest::newRow("HP4K") << "HP4K" << true << "OK, \"2\" User(s) Names Transferred, \"1\" Failed.";
    }
    void names()
    {
        QFETCH(QString, model);
        Rig rig(ctx);
        QVERIFY(rig.open(model, 2));
        int failures = 0;
        QString text;
        QFETCH(bool, ok);
        // User 9 is not on the two-user terminal and makes up the one failure on the HP4K. On the
        // HP2K the model is refused as a whole and the call returns false.
        QCOMPARE(rig.functions.UploadSelectedNames(rig.machineId, {"1,0", "2,0", "9,0"}, {}, failures, text), ok);
        QTEST(text, "text");
        if (ok) {
            const auto user = rig.terminal->user(QStringLiteral("2"));
            QVERIFY(user.has_value());
            // The name lies at offset 42 of the record's extension data in a field of 16
            // characters, filled up with blanks: "Name 2" is 6 characters and 10 blanks follow.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(user->ext.data()) + 42, 16),
                     QByteArray("Name 2          "));
        }
    }

    void messages()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP4K"), 3));
        int failures = 0;
        QString text;
        QVERIFY(rig.functions.RegisterEmployeeMessages(rig.machineId, {"1,0", "2,0"}, {}, failures,
                                                       QStringLiteral("See HR"), text));
        QCOMPARE(text, QStringLiteral("OK, \"2\" User Message Defined"));
        QCOMPARE(rig.terminal->messageCount(), 2);
        QVERIFY(rig.functions.RemoveEmployeeMessages(rig.machineId, {"1,0"}, {}, failures, text));
        QCOMPARE(text, QStringLiteral("OK, \"1\" User(s) Message Removed"));

        int calls = 0;
        // After the removal one message is left, user 2's. This run defines user 1's again before
        // it stops at the second progress call, which brings the count back to 2: an interruption
        // does not take back what was already sent.
        QVERIFY(!rig.functions.RegisterEmployeeMessages(
            rig.machineId, {"1,0", "2,0", "3,0"},
            [&](int, int, int, const QString&, int, int, bool& stop) { stop = ++calls == 2; }, failures,
            QStringLiteral("Again"), text));
        QCOMPARE(text, QStringLiteral("Interrupted by the user!"));
        QCOMPARE(rig.terminal->messageCount(), 2);
    }

    // A line that is not "number,number" ends any per-user operation.
    void conversionMessage_data()
    {
        QTest::addColumn<int>("operation");
        for (int op = 13; op <= 17; ++op)
            QTest::addRow("operation %d", op) << op;
    }
    void conversionMessage()
    {
        QFETCH(int, operation);
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP4K"), 3));
        // The upload reads the first line's copy from the database. Without this row it would stop
        // there with "not found" and never reach the malformed second line.
        insertTemplate(ctx->SystemConnectionString, 1, 0, kTemplate);
        // The second line has a semicolon, so it counts as having no comma and gives the message
        // with the empty part. The valid lines around it show where the work stops.
        const QStringList lines{"1,0", "2;0", "3,0"};
        int failures = 0;
        QString text;
        bool ok = true;
        switch (operation) {
        case 13: ok = rig.functions.UploadSelectedTemplates(rig.machineId, lines, {}, text); break;
        case 14: ok = rig.functions.RemoveSelectedTemplates(rig.machineId, lines, {}, failures, text); break;
        case 15: ok = rig.functions.UploadSelectedNames(rig.machineId, lines, {}, failures, text); break;
        case 16: ok = rig.functions.RegisterEmployeeMessages(rig.machineId, lines, {}, failures, "Hi", text); break;
        default: ok = rig.functions.RemoveEmployeeMessages(rig.machineId, lines, {}, failures, text); break;
        }
        QVERIFY(!ok);
        QCOMPARE(text, QStringLiteral("'' is not a valid integer value"));
        if (operation == 14)
            QCOMPARE(rig.terminal->userCount(), 2); // the first line was done, the third never
    }

    void convertedFkeyMenuIsSent()
    {
        // A program folder of its own for the converter; the rig further down still uses ctx and
        // its database. QFile::copy does not create directories, so System is made first, and the
        // copy needs TV_PROGRAM_DIR to point at a folder that contains fkparse.
        test::TestContext program;
        QDir().mkpath(program.filePath(QStringLiteral("System")));
        QVERIFY(QFile::copy(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/System/fkparse"),
                            program.filePath(QStringLiteral("System/fkparse"))));
        // The converter is run as a program, so the owner's execute bit is set explicitly and does
        // not depend on the mode of the source file.
        QFile::setPermissions(program.filePath(QStringLiteral("System/fkparse")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString menu = program.filePath(QStringLiteral("menu.txt"));
        QFile file(menu);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[F1] Department\n100 Sales\n200 Stores\n");
        // Closed before the conversion so that the buffered text is on disk when the converter
        // reads it.
        file.close();
        QString binFile;
        QString error;
        QVERIFY2(ConvertFkeyText(program->ProgramFolder, menu, binFile, error), qPrintable(error));

        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP3K"), 0));
        QString text;
        QVERIFY2(rig.functions.SendFkeyMenuFile(rig.machineId, binFile, text), qPrintable(text));
        QCOMPARE(text, QStringLiteral("OK, FKEY File Sent."));
        QFile bin(binFile);
        QVERIFY(bin.open(QIODevice::ReadOnly));
        // The terminal must have received the converted file byte for byte, with nothing lost or
        // added where the transfer was divided.
        QCOMPARE(rig.terminal->fkeyData(), bin.readAll());
    }

    void messagesRefusedOnHp3k()
    {
        Rig rig(ctx);
        QVERIFY(rig.open(QStringLiteral("HP3K"), 2));
        QString text;
        int failures = -1;
        // Unlike the name upload on an HP2K, this is not refused as a whole: each user is tried
        // and fails, and the call returns true with both counted. Success here means that the list
        // was worked through, not that a message was set.
        QVERIFY(rig.functions.RegisterEmployeeMessages(rig.machineId, {QStringLiteral("1,0"), QStringLiteral("2,0")},
                                                       {}, failures, QStringLiteral("See the manager"), text));
        QCOMPARE(failures, 2);
        QCOMPARE(text, QStringLiteral("OK, \"0\" User Message Defined, \"2\" Failed."));
    }
};

// Runs the tests with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TDMFunctionsTest)
#include "TDMFunctionsTest.moc"
