// Remote enrollment without windows, against emulated terminals on both
// database engines: the suggested user ID, the "already registered" count,
// and one enrollment per case from the terminal's answer to the stored row,
// with the count-down, the confirmation, the terminal's user record and the
// session closed again in every case.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "operations/BatchRun.h"
#include "operations/MachineLock.h"
#include "operations/TDM_Functions.h"
#include "templates/EnrollmentCountdown.h"
#include "templates/RemoteEnrollment.h"
#include "terminal/TemplateText.h"

#include "EmployeeListFixture.h"
#include "EmulatedMachines.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QtTest>

#include <optional>

using namespace tv;
using namespace tv::test;

namespace {

// kOld is what the backup holds before an enrollment and kNew what the terminal reads from the
// hand, so each comparison tells whether a template was replaced.
const QString kOld = QStringLiteral("0A1B2C3D4E5F607182");
const QString kNew = QStringLiteral("A1A2A3A4A5A6A7A8A9");

// Records what the enrollment shows; raises the stop flag after `stopAfter` updates.
struct RecordingCountdown : EnrollmentCountdown {
    // The counters let a test tell "closed once" from "closed again". A negative stopAfter means
    // that the stop flag is never raised.
    int starts = 0, updates = 0, closes = 0, stopAfter = -1;
    // Follows start and close, so that the confirmation's callback can see whether the count-down
    // was still showing at that moment.
    bool open = false;
    QString caption, firstLabel, lastLabel;
    int maximum = 0, lastRemaining = 0;
    void startCountdown(const QString& c, const QString& label, int maximumMs) override
    {
        ++starts;
        open = true;
        caption = c;
        firstLabel = label;
        maximum = maximumMs;
    }
    void showRemaining(const QString& label, int remainingMs) override
    {
        ++updates;
        lastLabel = label;
        lastRemaining = remainingMs;
    }
    // With stopAfter 2 the flag is up from the third update on, with 0 from the first. It depends
    // on showRemaining() having been called, so the enrollment has to show the time before it asks
    // for the flag.
    bool stopRaised() const override { return stopAfter >= 0 && updates > stopAfter; }
    void closeCountdown() override
    {
        ++closes;
        open = false;
    }
};

// The form in which the emulated terminal keeps a template, so that its record can be compared
// directly.
std::array<uint8_t, 9> templateBytes(const QString& text)
{
    std::array<uint8_t, 9> bytes{};
    QString error;
    TemplateTextToBytes(text, bytes.data(), error);
    return bytes;
}

// Adds one data row per engine, named for example "sqlite: no rows". The function fill runs once
// for each engine and appends the remaining values.
void addEngineCase(const char* name, const std::function<void(QTestData&)>& fill)
{
    for (const char* engine : {"sqlite", "postgresql"}) {
        QTestData& row =
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engine), QLatin1String(name))));
        // Values are matched to columns by position: the engine goes first, so each caller must
        // declare "engine" as its first column and let fill follow the order of the others.
        row << QString::fromLatin1(engine);
        fill(row);
    }
}

// Makes the database refuse every new or changed Templates row.
void refuseTemplateWrites(const QString& cs, const QString& engine)
{
    // SQLite needs one trigger for inserts and one for updates; PostgreSQL takes both in one
    // trigger but wants a function for it. Both raise the text "writes refused", which the
    // expected result looks for.
    const QStringList statements =
        engine == QLatin1String("sqlite")
            ? QStringList{QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON Templates "
                                         "BEGIN SELECT RAISE(ABORT, 'writes refused'); END"),
                          QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON Templates "
                                         "BEGIN SELECT RAISE(ABORT, 'writes refused'); END")}
            : QStringList{QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                         "'writes refused'; END $$ LANGUAGE plpgsql"),
                          QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON Templates FOR EACH ROW "
                                         "EXECUTE FUNCTION refuse()")};
    SqlSession db(cs);
    // A failing QVERIFY2 returns from this helper only; the calling test is marked as failed but
    // runs on.
    for (const QString& sql : statements)
        QVERIFY2(db.execDefinition(sql), qPrintable(db.errorText()));
}

} // namespace

// Each enrollment test connects a TDM_Functions session to an emulated terminal and hands
// RemoteEnrollment callbacks in place of dialogs. It then compares four things: the result text,
// the terminal's request log and user record, the Templates rows, and the closed session.
class RemoteEnrollmentTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }
    // Runs after each data row, so that pooled connections do not outlive the database they belong
    // to.
    void cleanup() { ClosePooledConnections(); }

    void suggestNewUserID_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantList>("userIds");
        QTest::addColumn<int>("suggested");
        // The suggestion is the smallest positive ID that is not in use, whatever the order of the
        // rows.
        addEngineCase("2 and 1 in that order", [](QTestData& r) { r << QVariantList{2, 1} << 3; });
        addEngineCase("no rows", [](QTestData& r) { r << QVariantList{} << 1; });
        // The gap is filled: 3 is suggested, not the highest ID plus one, which would be 5.
        addEngineCase("1, 2, 4", [](QTestData& r) { r << QVariantList{1, 2, 4} << 3; });
        // The 0 and the -1 are not counted as used, and since 1 is missing the search ends right
        // there.
        addEngineCase("gap at 1, zero and negatives ignored", [](QTestData& r) {
            r << QVariantList{0, -1, 2, 3} << 1;
        });
        // Three rows for ID 1 must count as one used ID; a search that moves on by one for each
        // row would go wrong here.
        addEngineCase("one ID on several machines", [](QTestData& r) { r << QVariantList{1, 1, 1, 2} << 3; });
    }

    void suggestNewUserID()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QVariantList, userIds);
        QFETCH(int, suggested);
        // Counts up so that each row gets its own negative machine ID, -1, -2 and so on; thus a
        // repeated user ID means one employee with rows on several machines.
        int machine = 1;
        for (const QVariant& id : userIds)
            QVERIFY(addTemplate(cs, id, -(machine++), kOld)); // unassigned rows count as used
        QString error;
        QCOMPARE(SuggestNewUserID(cs, &error), suggested);
        QVERIFY(error.isEmpty());
    }

    void alreadyRegistered_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        addEngineCase("with a name", [](QTestData& r) {
            r << "Ann Smith"
              << "The Employee with ID (12) already registered on (2) Machine(s) for Employee Name \"Ann Smith\" !\r\n"
                 "If you want to Re-Enroll this Employee, please go to Templates Backup.";
        });
        addEngineCase("without a name", [](QTestData& r) {
            r << ""
              << "The Employee with ID (12) already registered on (2) Machine(s).!\r\n"
                 "If you want to Re-Enroll this Employee, please go to Templates Backup.";
        });
    }

    // An unassigned row counts like any other.
    void alreadyRegistered()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, name);
        QFETCH(QString, text);
        // Employee 12 has two rows, on -3 and 5, and employee 13 shares machine 5, so counting by
        // machine instead of by user would also give 2 for the wrong rows only if the user were
        // ignored; the lookup of ID 14 below covers an ID without rows.
        QVERIFY(addTemplate(cs, 12, -3, kOld));
        QVERIFY(addTemplate(cs, 12, 5, kOld));
        QVERIFY(addTemplate(cs, 13, 5, kOld));
        const int count = CountUserTemplates(cs, 12);
        QCOMPARE(count, 2);
        QCOMPARE(CountUserTemplates(cs, 14), 0);
        QCOMPARE(AlreadyRegisteredText(12, count, name), text);
    }

    void enrollOnMachine_data()
    {
        QTest::addColumn<QString>("engine");
        // The scenario is only a word here; enrollOnMachine() compares it to set up the terminal,
        // the user's answers, the locks and the database.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("existing"); // the employee's row before: on the target machine, another, none
        QTest::addColumn<bool>("ok");
        // A leading ~ asks only that the text occurs somewhere in the result.
        QTest::addColumn<QString>("result"); // a trailing * compares the beginning only
        QTest::addColumn<bool>("confirmAsked");
        // Authority, reject and time zone as the confirmation first shows them; empty when the
        // confirmation must not appear.
        QTest::addColumn<QString>("preset");
        // Each row reads user/machine:template,authority,reject,time zone. The letters in braces
        // are replaced during the test, because the machine IDs exist only once the rows have been
        // inserted.
        QTest::addColumn<QStringList>("rowsAfter"); // {M} the machine, {O} the other one

        const QString done = QStringLiteral("OK, Enrollment of User \"7\" Successfuly Completed.");
        const QString remote = QStringLiteral("Remote Enrollment failed! Timeout or Cancelled by the Remote.");
        // The employee's row as it was before; the failing cases that start with it expect it back
        // unchanged.
        const QStringList sameBefore{QStringLiteral("7/{M}:") + kOld + QStringLiteral(",3,50,2")};
        const QStringList otherBefore{QStringLiteral("7/{O}:") + kOld + QStringLiteral(",3,50,2")};
        addEngineCase("new employee: 1, 0, 0 appended", [&](QTestData& r) {
            r << "hand"
              << "" << true << done << true << "1,0,0"
              << QStringList{QStringLiteral("7/{M}:") + kNew + QStringLiteral(",1,0,0")};
        });
        // The stored row supplies 3, 50, 2 as the preset, and there is still one row afterwards:
        // the template is replaced in place.
        addEngineCase("re-enrolled on its machine: its values, that row edited", [&](QTestData& r) {
            r << "hand"
              << "same" << true << done << true << "3,50,2"
              << QStringList{QStringLiteral("7/{M}:") + kNew + QStringLiteral(",3,50,2")};
        });
        // The row on the other machine neither supplies the preset nor changes. The new row is
        // listed last, which matters because the test reads the terminal's expected values from
        // the last entry.
        addEngineCase("re-enrolled on another machine: 1, 0, 0 appended", [&](QTestData& r) {
            r << "hand"
              << "other" << true << done << true << "1,0,0"
              << (otherBefore + QStringList{QStringLiteral("7/{M}:") + kNew + QStringLiteral(",1,0,0")});
        });
        // The preset is still 3, 50, 2; the user's 5, 120, 4 must reach both the terminal and the
        // backup.
        addEngineCase("values changed in the confirmation", [&](QTestData& r) {
            r << "edited"
              << "same" << true << done << true << "3,50,2"
              << QStringList{QStringLiteral("7/{M}:") + kNew + QStringLiteral(",5,120,4")};
        });
        addEngineCase("time-out at the terminal", [&](QTestData& r) {
            r << "timeout"
              << "same" << false << remote << false << "" << sameBefore;
        });
        addEngineCase("cancelled at the terminal", [&](QTestData& r) {
            r << "remote-cancel"
              << "" << false << remote << false << "" << QStringList{};
        });
        // A cancel in the count-down gives an empty result text, unlike a cancel in the
        // confirmation, which gives a message.
        addEngineCase("Cancel in the count-down", [&](QTestData& r) {
            r << "countdown-cancel"
              << "same" << false << "" << false << "" << sameBefore;
        });
        addEngineCase("confirmation cancelled", [&](QTestData& r) {
            r << "confirm-cancel"
              << "same" << false << "Cancelled by the User!" << true << "3,50,2" << sameBefore;
        });
        // The answer is checked after the confirmation and before anything is written: no user
        // record goes to the terminal and the row stays as it was.
        addEngineCase("letters in the time zone", [&](QTestData& r) {
            r << "letters"
              << "same" << false << "'2x' is not a valid integer value" << true << "3,50,2" << sameBefore;
        });
        // The record goes to the terminal before the row goes to the database, so a refusal by the
        // terminal leaves the backup untouched.
        addEngineCase("user record refused", [&](QTestData& r) {
            r << "refuse-user"
              << "same" << false << "Unable to update user record \"7\" !*" << true << "3,50,2" << sameBefore;
        });
        // The other side of that order: the terminal has already accepted the record when the
        // database refuses the row, and the record is not taken back. The text is only searched
        // for, as each engine wraps it in its own words.
        addEngineCase("database refuses the row: the terminal keeps the record", [&](QTestData& r) {
            r << "db-refuses"
              << "same" << false << "~writes refused" << true << "3,50,2" << sameBefore;
        });
        addEngineCase("line dropped during the count-down", [&](QTestData& r) {
            r << "drop"
              << "other" << false << "rsiGetStatus failed!*" << false << "" << otherBefore;
        });
        addEngineCase("garbage answered during the count-down", [&](QTestData& r) {
            r << "garbage"
              << "" << false << "rsiGetStatus failed!*" << false << "" << QStringList{};
        });
        // The terminal keeps reporting that it is busy, so the enrollment has to give up by its
        // own time limit.
        addEngineCase("terminal never finishes", [&](QTestData& r) {
            r << "never"
              << "same" << false << RemoteEnrollment::noAnswerText() << false << "" << sameBefore;
        });
        addEngineCase("no terminal at the address", [&](QTestData& r) {
            r << "no-terminal"
              << "" << false << "rsiInitWsock Failed, rsiInitWsock(Host, Port)*" << false << "" << QStringList{};
        });
        // Refused before any connection is made, like the next case. This one concerns the run of
        // the same TDM_Functions object, the next a lock on the machine taken elsewhere.
        addEngineCase("a batch run holds the session", [&](QTestData& r) {
            r << "busy"
              << "same" << false << BatchRun::busyText() << false << "" << sameBefore;
        });
        addEngineCase("another run works the machine", [&](QTestData& r) {
            r << "machine-locked"
              << "same" << false << "Machine is busy*" << false << "" << sameBefore;
        });
    }

    void enrollOnMachine()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, scenario);
        QFETCH(QString, existing);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QFETCH(bool, confirmAsked);
        QFETCH(QString, preset);
        QFETCH(QStringList, rowsAfter);

        TestContext ctx(cs);
        EmulatedMachines machines;
        emu::EmulatedTerminal& terminal = machines.addTerminal();
        // A second terminal gives the machine Gate an address of its own, apart from the one that
        // enrolls.
        machines.addTerminal();
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        // For "no-terminal" the machine row is inserted without an emulated terminal behind it, so
        // the connection itself fails.
        const int machineId = scenario == QLatin1String("no-terminal")
                                  ? EmulatedMachines::insertMachineRow(cs, QStringLiteral("Nobody"), 1)
                                  : machines.addMachineRow(cs, 0, QStringLiteral("Door"));
        const int otherId = machines.addMachineRow(cs, 1, QStringLiteral("Gate"));
        if (existing == QLatin1String("same"))
            QVERIFY(addTemplate(cs, 7, machineId, kOld, 3, 50, 2));
        else if (existing == QLatin1String("other"))
            QVERIFY(addTemplate(cs, 7, otherId, kOld, 3, 50, 2));

        TDM_HandPunch session(BuiltRsiLibrary());
        session.Timings = TerminalTimings{0, 0, 5};
        TDM_Functions functions(session, ctx.context());
        RemoteEnrollment enrollment(functions);
        RecordingCountdown countdown;
        enrollment.countdown = &countdown;
        enrollment.beepPauseMs = 0;
        // Only ID 7 has a name, so the name seen in the confirmation proves that the lookup was
        // made with the right ID.
        enrollment.lookupName = [](int id) { return id == 7 ? QStringLiteral("Ann Smith") : QString(); };
        QStringList savedNames;
        // Collects the calls, so the checks can show that a name is saved after a success and not
        // after a failure.
        enrollment.saveName = [&](int id, const QString& name) {
            savedNames << QStringLiteral("%1=%2").arg(id).arg(name);
        };
        QString askedWith;
        EnrollmentValues seen;
        // Has to be noted inside the callback: once EnrollOnMachine() has returned, the count-down
        // is closed in any case.
        bool openWhenAsked = false;
        // Plays the user in the confirmation: nullopt is Cancel, and any other answer changes the
        // name. Reject and time zone are returned as text, as typed, so checking them is left to
        // the enrollment.
        enrollment.confirmUser = [&](const EnrollmentValues& v) -> std::optional<ConfirmUserAnswer> {
            askedWith = QStringLiteral("%1,%2,%3").arg(v.authority).arg(v.reject).arg(v.timeZone);
            seen = v;
            openWhenAsked = countdown.open;
            if (scenario == QLatin1String("confirm-cancel"))
                return std::nullopt;
            ConfirmUserAnswer a{QStringLiteral("Ann Smith-Jones"), v.authority, QString::number(v.reject),
                                QString::number(v.timeZone)};
            if (scenario == QLatin1String("letters"))
                a.timeZone = QStringLiteral("2x");
            // The time zone is given as " 4" with a leading blank, and the expected row holds 4:
            // blanks around a number are accepted.
            if (scenario == QLatin1String("edited"))
                a = ConfirmUserAnswer{QStringLiteral("Ann Smith-Jones"), 5, QStringLiteral("120"),
                                      QStringLiteral(" 4")};
            return a;
        };

        emu::EnrollAnswer answer;
        // The delay keeps the terminal busy for a while, so that the count-down gets at least one
        // update before the answer.
        answer.delay = std::chrono::milliseconds(120);
        answer.templ = templateBytes(kNew);
        // In this mode the enrollment ends by the answer handed over below; without one it stays
        // open, which "never" and "countdown-cancel" build on.
        terminal.setEnrollment(60000, QStringLiteral("manual"));
        if (scenario == QLatin1String("timeout"))
            answer.kind = emu::EnrollAnswer::Kind::Timeout;
        else if (scenario == QLatin1String("remote-cancel"))
            answer.kind = emu::EnrollAnswer::Kind::Cancel;
        // No answer is given here, so only the stop flag can end the enrollment, at the third
        // update of the count-down.
        if (scenario == QLatin1String("countdown-cancel"))
            countdown.stopAfter = 2;
        else if (scenario != QLatin1String("never"))
            terminal.answerEnrollment(answer);
        // A short limit for the terminal that never finishes keeps the test quick; the long one
        // elsewhere makes sure that the limit is not what ends the other scenarios.
        enrollment.noAnswerLimitMs = scenario == QLatin1String("never") ? 300 : 40000;
        // Five requests belong to the beep and the sixth starts the enrollment, so the numbers 7
        // and 8 fall among the status polls, where the expected "rsiGetStatus failed!" arises.
        // Adding a request before them means adjusting both numbers.
        emu::TerminalFaults faults;
        // Requests of the connection: reader, the beep's idle, status, beep and resume, the enrollment, polls.
        if (scenario == QLatin1String("drop"))
            faults.dropAfterRequests = 7;
        else if (scenario == QLatin1String("garbage"))
            faults.corruptAnswer = 8;
        terminal.setFaults(faults);
        if (scenario == QLatin1String("refuse-user"))
            terminal.refuseNextUserRecord();
        // Starts a run and leaves it open, so that the enrollment meets a session already in use.
        if (scenario == QLatin1String("busy"))
            QVERIFY(functions.BeginRun());
        // Declared outside the condition so that the lock, once taken, is held until the end of
        // the function and thus during the whole enrollment.
        std::optional<MachineLock> otherRun;
        if (scenario == QLatin1String("machine-locked"))
            otherRun.emplace(cs, machineId);
        // Comes after the employee's row has been added, since the triggers would refuse that
        // insert too.
        if (scenario == QLatin1String("db-refuses"))
            refuseTemplateWrites(cs, engine);
        // From here on the log holds the enrollment's own requests, which lets the check further
        // down compare the first five by position.
        terminal.clearRequestLog();

        // Starts with a text of its own, so the scenario that expects an empty result proves that
        // the enrollment cleared it.
        QString resultText = QStringLiteral("untouched");
        QCOMPARE(enrollment.EnrollOnMachine(7, machineId, resultText), ok);
        // Three ways to compare: ~ at the front means contained, * at the end means begins with,
        // anything else must match exactly.
        if (result.startsWith(QLatin1Char('~')))
            QVERIFY2(resultText.contains(result.mid(1)), qPrintable(resultText));
        else if (result.endsWith(QLatin1Char('*')))
            QVERIFY2(resultText.startsWith(result.chopped(1)), qPrintable(resultText));
        else
            QCOMPARE(resultText, result);

        // The count-down ran from the connect to the enrollment's end and was closed.
        const bool connected = scenario != QLatin1String("no-terminal") && scenario != QLatin1String("busy")
                               && scenario != QLatin1String("machine-locked");
        // Where no session comes about, the count-down must not even appear; otherwise it starts
        // exactly once.
        QCOMPARE(countdown.starts, connected ? 1 : 0);
        QVERIFY(!countdown.open);
        if (connected) {
            QCOMPARE(countdown.caption, QStringLiteral("Remote User Enrollment in Progress ... "));
            QCOMPARE(countdown.firstLabel, QStringLiteral("Seconds Remain ..."));
            // In milliseconds; it is the 20 that stands behind the slash in the label.
            QCOMPARE(countdown.maximum, 20000);
            QVERIFY(countdown.updates >= 1);
            QVERIFY2(countdown.lastLabel.startsWith(QStringLiteral("Seconds Remain ")),
                     qPrintable(countdown.lastLabel));
            QVERIFY(countdown.lastLabel.endsWith(QStringLiteral(" / 20 ...")));
        }
        // Stays empty when the callback never ran, so the comparison with an empty preset also
        // proves that nobody was asked.
        QCOMPARE(askedWith, preset);
        if (confirmAsked) {
            // The count-down has to be closed before the confirmation opens, or both would be on
            // the screen together.
            QVERIFY(!openWhenAsked);
            QCOMPARE(seen.userId, 7);
            QCOMPARE(seen.machineId, machineId);
            // Even for an employee with a stored template, the confirmation gets the one just read
            // at the terminal.
            QCOMPARE(seen.templateText, kNew);
            QCOMPARE(seen.name, QStringLiteral("Ann Smith"));
        }

        // The terminal holds the record only when the enrollment succeeded.
        const QStringList log = terminal.requestLog();
        // The log shows what was sent, not what was kept: the request also appears when the
        // terminal refuses the record and when the database refuses the row afterwards.
        QCOMPARE(log.contains(QStringLiteral("rsiHereIsUserRecord")),
                 ok || scenario == QLatin1String("refuse-user") || scenario == QLatin1String("db-refuses"));
        if (scenario == QLatin1String("db-refuses"))
            QVERIFY(terminal.user(QStringLiteral("7")).has_value());
        // When this side gives up, the terminal is still waiting for a hand, so it must be told to
        // stop, and only once.
        if (scenario == QLatin1String("countdown-cancel") || scenario == QLatin1String("never"))
            QCOMPARE(log.count(QStringLiteral("rsiAbortCommand")), 1);
        // The employee is called by a beep before the enrollment starts. The order of these
        // requests is fixed: the reader is chosen first, and the beep is sent between idle mode
        // and resume.
        if (connected && scenario != QLatin1String("drop") && scenario != QLatin1String("garbage"))
            QCOMPARE(log.mid(0, 5),
                     (QStringList{"rsiSetHandReader", "rsiEnterIdleMode", "rsiGetStatus", "rsiBeep", "rsiResume"}));
        if (ok) {
            const std::optional<emu::EmulatedUser> user = terminal.user(QStringLiteral("7"));
            QVERIFY(user.has_value());
            QVERIFY(user->templ == templateBytes(kNew));
            // Taking everything after the first comma of "7/...,5,120,4" leaves "5,120,4", so the
            // terminal's values are compared with those expected in the backup.
            QCOMPARE(QStringLiteral("%1,%2,%3").arg(user->authority).arg(user->reject).arg(user->timeZone),
                     rowsAfter.last().section(QLatin1Char(','), 1));
            // The name saved is the one from the confirmation, not the one that was looked up.
            QCOMPARE(savedNames, QStringList{QStringLiteral("7=Ann Smith-Jones")});
        } else {
            QVERIFY(savedNames.isEmpty());
        }

        // The backup: edited, appended or untouched.
        QStringList expected;
        // Taken by value, because replace() changes the string it is called on.
        for (QString row : rowsAfter)
            expected << row.replace(QStringLiteral("{M}"), QString::number(machineId))
                            .replace(QStringLiteral("{O}"), QString::number(otherId));
        QCOMPARE(templateRows(cs), expected);

        // The session is closed, also at the terminal's end.
        QVERIFY(!session.Connected());
        // Retried for a while, since the emulator notices the closed connection a little later
        // than this side.
        QTRY_COMPARE(machines.emulator().openConnections(0), 0);
        if (scenario == QLatin1String("busy") || scenario == QLatin1String("machine-locked"))
            QVERIFY(log.isEmpty());
        // The run begun by the test must still be open: a refused enrollment may not end a run
        // that it did not start.
        QCOMPARE(functions.RunInProgress(), scenario == QLatin1String("busy"));
    }

    // A new employee's ID that the terminal holds is refused before the
    // terminal enrolls anything: its employee keeps his record.
    void newEnrollmentNeverReplacesATerminalUser_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("seeded");    // the terminal holds users 1 .. seeded
        QTest::addColumn<QString>("fault"); // "", "refused"
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        // The terminal holds 1 to 8 and the backup 9, so 10 is the first ID free in both.
        const QString free10 = QStringLiteral("\r\nTo enroll that employee again, use \"Enroll Selected (Re-Enroll)\"."
                                              "\r\nID (10) is free on this terminal and in the backup.");
        // The name in the message is the terminal's own "Employee 7", although the lookup would
        // give "Ann Smith" for the same ID.
        addEngineCase("held, named by the terminal", [&](QTestData& r) {
            r << 8 << "" << false
              << QStringLiteral("The terminal already holds User ID (7): the employee \"Employee 7\". Enrolling a new "
                                "employee under this ID would replace that employee's template, so nothing was "
                                "enrolled.")
                     + free10;
        });
        // The terminal holds only 1 to 3, so ID 7 is free there and the enrollment goes through.
        addEngineCase("not held", [&](QTestData& r) {
            r << 3 << "" << true << QStringLiteral("OK, Enrollment of User \"7\" Successfuly Completed.");
        });
        // If the terminal does not say whether it holds the ID, the enrollment stops rather than
        // taking the ID for free.
        addEngineCase("the terminal cannot be asked", [&](QTestData& r) {
            r << 8 << "refused" << false << QStringLiteral("Unable to retrieve user record \"7\" !");
        });
    }
    void newEnrollmentNeverReplacesATerminalUser()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(int, seeded);
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        TestContext ctx(cs);
        EmulatedMachines machines;
        emu::EmulatedTerminal& terminal = machines.addTerminal(QStringLiteral("HP2K"), seeded);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int machineId = machines.addMachineRow(cs, 0, QStringLiteral("Door"));
        // An unassigned row for ID 9, which moves the proposed free ID from 9 to 10.
        QVERIFY(addTemplate(cs, 9, -machineId, kOld));
        if (fault == QLatin1String("refused")) {
            emu::TerminalFaults faults;
            faults.failUserId = QStringLiteral("7");
            terminal.setFaults(faults);
        }
        // Taken before the enrollment for comparison. It is empty when only three users are
        // seeded, so its value is required only in the failing cases.
        const std::optional<emu::EmulatedUser> before = terminal.user(QStringLiteral("7"));

        TDM_HandPunch session(BuiltRsiLibrary());
        session.Timings = TerminalTimings{0, 0, 5};
        TDM_Functions functions(session, ctx.context());
        RemoteEnrollment enrollment(functions);
        enrollment.beepPauseMs = 0;
        enrollment.lookupName = [](int id) { return id == 7 ? QStringLiteral("Ann Smith") : QString(); };
        enrollment.confirmUser = [](const EnrollmentValues& v) -> std::optional<ConfirmUserAnswer> {
            return ConfirmUserAnswer{QStringLiteral("New Person"), v.authority, QString::number(v.reject),
                                     QString::number(v.timeZone)};
        };
        emu::EnrollAnswer answer;
        answer.templ = templateBytes(kNew);
        terminal.setEnrollment(60000, QStringLiteral("manual"));
        // The answer lies ready, so an enrollment wrongly started would succeed and replace the
        // template, and the checks below would notice.
        terminal.answerEnrollment(answer);
        terminal.clearRequestLog();

        QString resultText;
        // The last argument marks a new employee and turns on the question whether the terminal
        // holds the ID. The test above leaves it out, as it also re-enrolls known employees.
        QCOMPARE(enrollment.EnrollOnMachine(7, machineId, resultText, true), ok);
        QCOMPARE(resultText, result);
        const std::optional<emu::EmulatedUser> after = terminal.user(QStringLiteral("7"));
        QVERIFY(after.has_value());
        if (ok) {
            QVERIFY(after->templ == templateBytes(kNew));
        } else {
            QVERIFY(before.has_value());
            QVERIFY(after->templ == before->templ);
            // An unchanged template alone would not prove enough; the request to enroll must not
            // have been sent at all.
            QVERIFY(!terminal.requestLog().contains(QStringLiteral("rsiEnrollUser")));
            QCOMPARE(templateRows(cs), QStringList{QStringLiteral("9/%1:%2,1,100,0").arg(-machineId).arg(kOld)});
        }
        QVERIFY(!session.Connected());
    }

    // On a machine's page the proposed ID skips the terminal's IDs as well as
    // the backup's; a terminal that cannot be asked leaves the backup's
    // proposal and a note.
    void suggestionSkipsTheTerminalsIds_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("suggested");
        // IDs 1 to 3 are taken at the terminal and 4 in the backup. Either source alone would give
        // a wrong proposal: 4 from the terminal, 1 from the backup.
        addEngineCase("terminal holds 1-3, backup 4", [](QTestData& r) { r << true << 5; });
        // Only the backup counts here; it holds just ID 4, so the proposal is 1.
        addEngineCase("no terminal at the address", [](QTestData& r) { r << false << 1; });
    }
    void suggestionSkipsTheTerminalsIds()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, reachable);
        QFETCH(int, suggested);
        TestContext ctx(cs);
        EmulatedMachines machines;
        machines.addTerminal(QStringLiteral("HP2K"), 3);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int machineId = reachable ? machines.addMachineRow(cs, 0, QStringLiteral("Door"))
                                        : EmulatedMachines::insertMachineRow(cs, QStringLiteral("Nobody"), 1);
        QVERIFY(addTemplate(cs, 4, -machineId, kOld));
        TDM_HandPunch session(BuiltRsiLibrary());
        session.Timings = TerminalTimings{0, 0, 5};
        TDM_Functions functions(session, ctx.context());
        RemoteEnrollment enrollment(functions);
        QString note;
        QCOMPARE(enrollment.SuggestNewUserIdOnMachine(machineId, &note, &error), suggested);
        // The note must begin this way exactly when the terminal was out of reach; with the
        // terminal reachable, it must not.
        QCOMPARE(note.startsWith(QStringLiteral("The terminal could not be asked which IDs it holds (")), !reachable);
        QVERIFY(!session.Connected());
        // Asking for a proposal opens a session of its own, and both the session and its run must
        // be over afterwards, also when the connection failed.
        QVERIFY(!functions.RunInProgress());
    }

    // The count-down's label and gauge follow the remaining time, negative past the end.
    void countdownProgress_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("statusFailed");
        QTest::addColumn<bool>("stopRaised");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("closed");
        QTest::newRow("start") << 20000 << false << false << "Seconds Remain 20 / 20 ..." << false << false;
        // Whole seconds only, rounded towards zero: 19999 ms are shown as 19.
        QTest::newRow("part of a second") << 19999 << false << false << "Seconds Remain 19 / 20 ..." << false << false;
        // The same rounding past the end turns -1500 ms into -1, not -2, and the count-down
        // neither cancels nor closes by itself.
        QTest::newRow("past the end") << -1500 << false << false << "Seconds Remain -1 / 20 ..." << false << false;
        // The stop flag sets the cancel result but leaves the count-down open at this point.
        QTest::newRow("stop flag") << 12000 << false << true << "Seconds Remain 12 / 20 ..." << true << false;
        // A failed status closes the count-down without reporting a cancel, so the two endings
        // stay distinguishable.
        QTest::newRow("status failed") << 8000 << true << false << "Seconds Remain 8 / 20 ..." << false << true;
    }

    void countdownProgress()
    {
        QFETCH(int, remaining);
        QFETCH(bool, statusFailed);
        QFETCH(bool, stopRaised);
        QFETCH(QString, label);
        QFETCH(bool, cancel);
        QFETCH(bool, closed);
        TestContext ctx;
        TDM_HandPunch session(BuiltRsiLibrary());
        TDM_Functions functions(session, ctx.context());
        RemoteEnrollment enrollment(functions);
        RecordingCountdown countdown;
        // With 0 the flag is up as soon as one update has been shown, which is all that a single
        // call of EnrollmentProgress() gives.
        countdown.stopAfter = stopRaised ? 0 : -1;
        enrollment.countdown = &countdown;
        bool cancelled = false;
        // Called directly with chosen times, so neither a terminal nor a database is needed and no
        // time has to pass.
        enrollment.EnrollmentProgress(20000, remaining, statusFailed, cancelled);
        QCOMPARE(countdown.lastLabel, label);
        QCOMPARE(countdown.lastRemaining, remaining);
        QCOMPARE(cancelled, cancel);
        // The calls are counted because the count-down was never started here, so its open state
        // would be false either way.
        QCOMPARE(countdown.closes, closed ? 1 : 0);
    }
};

// The count-down and the confirmation are plain objects and callbacks here, so no GUI application
// is needed.
QTEST_GUILESS_MAIN(RemoteEnrollmentTest)
#include "RemoteEnrollmentTest.moc"
