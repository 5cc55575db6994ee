// The terminal commands against an emulated terminal over loopback TCP: call
// order and idle bracket from the terminal's request log, texts, model
// restrictions and fault injections.
#include "terminal/TemplateText.h"
#include "terminal/UserRecordLine.h"

#include "EmulatedSession.h"

#include <QTemporaryDir>

#include <functional>

using namespace tv;
using tv::test::EmulatedSession;

namespace {

// Drives the session's commands against an emulated terminal and compares what the caller gets
// with what the terminal received. Single commands are rows of one table, which callOrderAndTexts
// runs normally and refusedIdleNeverResumes runs with the idle request refused. The other tests
// cover stored effects, injected faults, the bank-by-bank download and the polled enrollment. They
// build their own EmulatedSession, so request logs, users and faults do not carry over from one
// test or row to the next. Faults are set after connecting, so that the connect itself succeeds.
const QString Idle = QStringLiteral("rsiEnterIdleMode");
const QString Resume = QStringLiteral("rsiResume");
// Put into a text before a call. Finding it unchanged afterwards proves that the command did not
// write to the text.
const QString Untouched = QStringLiteral("(untouched)");
// Nine template bytes as 18 hex digits in upper case, the form in which the session returns them.
const QString Template = QStringLiteral("0A1B2C3D4E5F607182");

// Wraps the expected requests in the idle and resume pair. bracket({}) gives just that pair, which
// is what the terminal sees when a command rejects its argument after idle mode was entered. Two
// brackets added together describe a command that leaves idle mode between its steps, such as
// RemoveUserRecord, which looks the user up first.
QStringList bracket(const QStringList& calls)
{
    return QStringList{Idle} + calls + QStringList{Resume};
}

// One command with its expected outcome. It is run on a connected terminal of the given model that
// holds users 1 to 3, so IDs such as 98 and 99 are unknown there.
struct CommandCase {
    const char* name;
    const char* model;
    // Gets the session and the text to fill, and returns the command's own result. Other outputs
    // stay local to the lambda, since these rows check just result, text and log.
    std::function<bool(TDM_HandPunch&, QString&)> run;
    QStringList log; // the requests the terminal receives
    bool ok;
    QString text;
    // False for a command that sends its request without entering idle mode. Such a row has to be
    // left out of the test that refuses idle mode.
    bool bracketed = true;
};

// Writes the first size bytes of the empty menu block to a file and returns its path. The size
// must not exceed the block, because the write reads that many bytes from it. The file is closed
// when f goes out of scope, so the data is on disk before a command opens it.
QString fkeyFile(int size)
{
    // Static, so the folder outlives this call and the file is still there when the command reads
    // it. It is removed at program end.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("menu%1.BIN").arg(size));
    QFile f(path);
    // A whole block is the well-formed empty menu; anything shorter is malformed.
    const auto block = FkeyClearBlock();
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(block.data()), size);
    return path;
}

// Returns the same list on each call, so an index taken while the rows are created still points at
// the same case when the test function runs.
const std::vector<CommandCase>& commandCases()
{
    static const std::vector<CommandCase> cases = {
        {"GetUserRecord", "HP2K",
         [](TDM_HandPunch& s, QString& t) {
             QString tp;
             int a, r, z;
             return s.GetUserRecord("2", tp, a, r, z, t);
         },
         bracket({"rsiGetUserRecord"}), true, "User ID \"2\" is ok"},
        {"GetUserRecord unknown", "HP2K",
         [](TDM_HandPunch& s, QString& t) {
             QString tp;
             int a, r, z;
             return s.GetUserRecord("99", tp, a, r, z, t);
         },
         bracket({"rsiGetUserRecord"}), false, "User ID \"99\" does not exist!"},
        {"GetUserRecord not a number", "HP2K",
         [](TDM_HandPunch& s, QString& t) {
             // The ID is checked after idle mode is entered: the terminal sees the idle and resume
             // pair but no user request.
             QString tp;
             int a, r, z;
             return s.GetUserRecord("12a", tp, a, r, z, t);
         },
         bracket({}), false, "ID must contain only numbers!"},
        {"RemoveUserRecord", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.RemoveUserRecord("2", t); },
         bracket({"rsiGetUserRecord"}) + bracket({"rsiRemoveUserRecord"}), true, "User \"2\" has been deleted."},
        {"RemoveUserRecord unknown", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.RemoveUserRecord("99", t); },
         bracket({"rsiGetUserRecord"}), false, "User ID \"99\" does not exist!"},
        {"PutUserRecord", "HP2K",
         [](TDM_HandPunch& s, QString& t) { return s.PutUserRecord("77", Template, 3, 120, 4, t); },
         bracket({"rsiHereIsUserRecord"}), true, "User record \"77\" has been updated."},
        {"PutUserRecord bad template", "HP2K",
         [](TDM_HandPunch& s, QString& t) { return s.PutUserRecord("77", "0A1B2C3D4E5F6071G2", 0, 0, 0, t); },
         bracket({}), false, "Error Processing Hex Template: '$G2' is not a valid integer value"},
        {"PutUserRecord short template", "HP2K",
         [](TDM_HandPunch& s, QString& t) { return s.PutUserRecord("77", "0A1B", 0, 0, 0, t); }, bracket({}), false,
         "Invalid Hex Template!"},
        {"GetExtUserRecord", "HP4K",
         [](TDM_HandPunch& s, QString& t) {
             ExtUserRecord r;
             return s.GetExtUserRecord("1", r, t);
         },
         bracket({"rsiGetExtUserRecord"}), true, "User ID \"1\" is ok"},
        {"GetExtUserRecord unknown", "HP4K",
         [](TDM_HandPunch& s, QString& t) {
             ExtUserRecord r;
             return s.GetExtUserRecord("98", r, t);
         },
         bracket({"rsiGetExtUserRecord"}), false, "User ID \"98\" does not exist!"},
        {"PutExtUserRecord", "HP4K",
         [](TDM_HandPunch& s, QString& t) {
             ExtUserRecord r;
             // User 1 exists, so this record is accepted. The same command for user 98 is refused
             // by the terminal with 103, which shows that it updates users and does not create
             // them.
             r.setName("Ann");
             return s.PutExtUserRecord("1", r, t);
         },
         bracket({"rsiHereIsExtUserRecord"}), true, "Extended User record \"1\" has been updated."},
        {"PutExtUserRecord refused", "HP4K",
         [](TDM_HandPunch& s, QString& t) {
             ExtUserRecord r;
             return s.PutExtUserRecord("98", r, t);
         },
         bracket({"rsiHereIsExtUserRecord"}), false, "Unable to update extended user record \"98\" , Error: 103"},
        {"ClearUserDatabase", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.ClearUserDatabase(t); },
         bracket({"rsiClearUserDataBase"}), true, Untouched},
        {"SetDateTime", "HP2K",
         [](TDM_HandPunch& s, QString& t) {
             // The last seconds of a leap year, a valid date with high values in all fields. The
             // refused case that follows uses 31 February, which makes an invalid QDate; the
             // request still goes out and the terminal answers 102.
             return s.SetDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), t);
         },
         bracket({"rsiHereIsTime"}), true, Untouched},
        {"SetDateTime refused", "HP2K",
         [](TDM_HandPunch& s, QString& t) { return s.SetDateTime(QDateTime(QDate(2024, 2, 31), QTime(1, 2, 3)), t); },
         bracket({"rsiHereIsTime"}), false, "Unable to Set Date/Time!. Error Code \"102\""},
        {"AddUserMessage", "HP4K", [](TDM_HandPunch& s, QString& t) { return s.AddUserMessage("1", "Hello", t); },
         bracket({"rsiAddUserMessage"}), true, "User Message has been Defined."},
        {"AddUserMessage on HP2K", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.AddUserMessage("1", "Hi", t); },
         bracket({"rsiAddUserMessage"}), false, "rsiAddUserMessage failed!"},
        {"RemoveUserMessage none defined", "HP4K",
         [](TDM_HandPunch& s, QString& t) { return s.RemoveUserMessage("1", t); },
         bracket({"rsiGetReaderInfo", "rsiRemoveUserMessage"}), false, "rsiRemoveUserMessage failed!"},
        {"RemoveUserMessage on HP3K", "HP3K", [](TDM_HandPunch& s, QString& t) { return s.RemoveUserMessage("1", t); },
         bracket({"rsiGetReaderInfo"}), false, "Users Messages only supported on HP 4000. Current Machine Model: HP3K"},
        {"ClearUserMessages", "HP4K", [](TDM_HandPunch& s, QString& t) { return s.ClearUserMessages(t); },
         bracket({"rsiGetReaderInfo", "rsiClearUserMessages"}), true, "rsiClearUserMessages successfull"},
        {"ClearUserMessages on HP3K", "HP3K", [](TDM_HandPunch& s, QString& t) { return s.ClearUserMessages(t); },
         bracket({"rsiGetReaderInfo"}), false, "Users Messages only supported on HP 4000. Current Machine Model: HP3K"},
        {"Beep", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.Beep(7, 7, t); },
         bracket({"rsiGetStatus", "rsiBeep"}), true, "rsiBeep successfull."},
        {"Calibrate", "HKCR", [](TDM_HandPunch& s, QString& t) { return s.Calibrate(t); }, bracket({"rsiCalibrate"}),
         true, Untouched},
        {"ClearFkeyMenu", "HP2K", [](TDM_HandPunch& s, QString& t) { return s.ClearFkeyMenu(t); },
         bracket({"rsiGetReaderInfo", "rsiHereIsFkeyData"}), true, Untouched},
        {"ClearFkeyMenu on HKII", "HKII", [](TDM_HandPunch& s, QString& t) { return s.ClearFkeyMenu(t); },
         bracket({"rsiGetReaderInfo"}), false, "Handpunch model \"HKII\" does not support FKey Menu!"},
        {"SendFkeyFile", "HP3K", [](TDM_HandPunch& s, QString& t) { return s.SendFkeyFile(fkeyFile(4096), t); },
         bracket({"rsiGetReaderInfo", "rsiLoadFkeyFromFile"}), true, Untouched},
        {"SendFkeyFile malformed", "HP4K",
         [](TDM_HandPunch& s, QString& t) { return s.SendFkeyFile(fkeyFile(100), t); },
         bracket({"rsiGetReaderInfo", "rsiLoadFkeyFromFile"}), false, "Unable to Send FKEY File!, Error Code: 102"},
        {"SendFkeyFile on HKII", "HKII", [](TDM_HandPunch& s, QString& t) { return s.SendFkeyFile(fkeyFile(4096), t); },
         bracket({"rsiGetReaderInfo"}), false, "Handpunch model \"HKII\" does not support FKey Menu!"},
        {"SendFkeyFile on SPECIAL", "SPECIAL",
         [](TDM_HandPunch& s, QString& t) { return s.SendFkeyFile(fkeyFile(4096), t); }, bracket({"rsiGetReaderInfo"}),
         false, "Handpunch model \"SPECIAL\" does not support FKey Menu!"},
        {"GetReaderInfo",
         "HP4K",
         [](TDM_HandPunch& s, QString& t) {
             // Reader information is read without idle mode, so the expected log is the bare
             // request and bracketed is false.
             ReaderInformation i;
             return s.GetReaderInfo(i, t);
         },
         {"rsiGetReaderInfo"},
         true,
         Untouched,
         false},
    };
    return cases;
}

// Adds one row per case, named after it. The row carries the index into commandCases() instead of
// the case, so an int is all that passes through the test data. With bracketedOnly set, cases that
// do not enter idle mode are skipped, and the remaining indexes have a gap there.
void addCaseRows(bool bracketedOnly)
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < commandCases().size(); ++i)
        if (!bracketedOnly || commandCases()[i].bracketed)
            QTest::newRow(commandCases()[i].name) << int(i);
}

// Three users 1-3, connected.
#define TV_CONNECTED_TERMINAL(fixture, model, users)                                                                   \
    EmulatedSession fixture(model, users);                                                                             \
    QVERIFY(fixture.connect())

} // namespace

class TerminalCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Shortens the waits for answers, since several tests provoke answers that never come or
        // cannot be used.
        tv::test::ShortenTerminalTimeouts();
        QString why;
        // Without the library no command can run, and a failure in initTestCase makes QtTest skip
        // the remaining tests.
        QVERIFY2(tv::test::BindBuiltRsiLibrary(&why), qPrintable(why));
    }

    void callOrderAndTexts_data() { addCaseRows(false); }

    // Runs a case on a fresh terminal, so the log can be compared as a whole: an extra, missing or
    // reordered request fails the row. The expected lists hold nothing from the connect.
    void callOrderAndTexts()
    {
        QFETCH(int, index);
        const CommandCase& c = commandCases()[std::size_t(index)];
        TV_CONNECTED_TERMINAL(t, QString::fromLatin1(c.model), 3);
        // Commands that report through their result alone must leave this value in place, which
        // the rows with Untouched expect.
        QString text = Untouched;
        QCOMPARE(c.run(t.session, text), c.ok);
        QCOMPARE(text, c.text);
        QCOMPARE(t.terminal.requestLog(), c.log);
        // Checked for failing cases too: a command that fails midway must still take the terminal
        // out of idle mode, or it would stay unusable for people standing at it.
        QVERIFY(!t.terminal.idle());
        // A refused command is no reason to drop the connection.
        QVERIFY(t.session.Connected());
    }

    // Leaves out GetReaderInfo, which would succeed here because it does not ask for idle mode.
    void refusedIdleNeverResumes_data() { addCaseRows(true); }

    // Refuses idle mode and expects the command to stop there. Neither its own request nor a
    // resume may follow, since the terminal never left normal operation.
    void refusedIdleNeverResumes()
    {
        QFETCH(int, index);
        const CommandCase& c = commandCases()[std::size_t(index)];
        TV_CONNECTED_TERMINAL(t, QString::fromLatin1(c.model), 3);
        emu::TerminalFaults faults;
        faults.refuseIdle = true;
        t.terminal.setFaults(faults);
        QString text;
        QVERIFY(!c.run(t.session, text));
        // The same text for all these commands, including those with a bad ID or template: idle
        // mode is requested before the arguments are looked at.
        QCOMPARE(text, QStringLiteral("Failed to Enter Idle Mode. Try again!"));
        QCOMPARE(t.terminal.requestLog(), QStringList{Idle});
    }

    // Reads back what the commands stored, from the session or straight from the emulated
    // terminal. The steps share one terminal and build on each other: user 77 added first is
    // counted in the reader information and removed near the end.
    void commandEffectsOnTheTerminal()
    {
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP4K"), 3);
        QString text;
        // The arguments after the template are time zone 3, reject 300 and authority 4, whereas
        // GetUserRecord returns authority, reject and time zone. Three different values expose a
        // mix-up. A reject of 300 also does not fit into one byte.
        QVERIFY(t.session.PutUserRecord("77", "0a1b2c3d4e5f607182", 3, 300, 4, text));
        QString templ;
        int authority = 0, reject = 0, timeZone = 0;
        QVERIFY(t.session.GetUserRecord("77", templ, authority, reject, timeZone, text));
        // The template was sent in lower case and comes back in upper case, so the digits went
        // through bytes and were not kept as text.
        QCOMPARE(templ, Template);
        QCOMPARE(authority, 4);
        QCOMPARE(reject, 300);
        QCOMPARE(timeZone, 3);

        // Names go into bytes 42-57; the rest of the record comes back as read.
        ExtUserRecord ext;
        QVERIFY(t.session.GetExtUserRecord("2", ext, text));
        // A copy taken before the name changes, for comparison with the record read back later.
        const ExtUserRecord before = ext;
        // 26 characters, of which the record keeps the first 16: "A Name Longer " makes 14 and
        // "Th" completes them.
        ext.setName(QStringLiteral("A Name Longer Than Sixteen"));
        QVERIFY(t.session.PutExtUserRecord("2", ext, text));
        ExtUserRecord after;
        QVERIFY(t.session.GetExtUserRecord("2", after, text));
        QCOMPARE(after.name(), QStringLiteral("A Name Longer Th"));
        // Compares bytes 0 to 41, which lie in front of the name. A write that rebuilt the record
        // instead of passing it on would show here.
        QVERIFY(std::equal(after.bytes.begin(), after.bytes.begin() + 42, before.bytes.begin()));

        // A 40-character message is stored as its first 32 characters.
        QVERIFY(t.session.AddUserMessage("1", QString(30, 'a') + QString(10, 'b'), text));
        // 30 times "a" and the first two of the ten "b" make 32 characters, so the cut falls at
        // the end and not at the start.
        QCOMPARE(t.terminal.message("1"), QString(30, 'a') + QStringLiteral("bb"));

        QVERIFY(t.session.ClearFkeyMenu(text));
        const auto block = FkeyClearBlock();
        // Clearing the menu is done by sending a whole block, so the terminal must now hold
        // exactly this one.
        QCOMPARE(t.terminal.fkeyData(), QByteArray(reinterpret_cast<const char*>(block.data()), FkeyBlockSize));

        QVERIFY(t.session.Beep(5, 3, text));
        QCOMPARE(t.terminal.beeps().last(), (QPair<int, int>(5, 3)));

        const QDateTime when(QDate(2031, 5, 6), QTime(7, 8, 9));
        QVERIFY(t.session.SetDateTime(when, text));
        // The terminal's clock runs on between setting and checking, so a difference of up to two
        // seconds either way is accepted.
        QVERIFY(qAbs(t.terminal.clock().secsTo(when)) <= 2);

        ReaderInformation info;
        QVERIFY(t.session.GetReaderInfo(info, text));
        QCOMPARE(info.ModelName, QStringLiteral("HP4K"));
        // The three users from the fixture and user 77 added above.
        QCOMPARE(info.UsersEnrolled, 4);
        QCOMPARE(info.UserCapacity, 7000);
        QCOMPARE(info.PromDate.size(), 20);
        QCOMPARE(info.PromName.size(), 17);

        QVERIFY(t.session.RemoveUserRecord("77", text));
        // Checks the terminal's own store, since the command's success text alone would not prove
        // the deletion.
        QVERIFY(!t.terminal.user("77"));
        QVERIFY(t.session.ClearUserDatabase(text));
        // Users 1 to 3 were still there until the clear, so zero shows that it removed them.
        QCOMPARE(t.terminal.userCount(), 0);
    }

    // Six models at 256K, then 128K and 640K on one model each. That covers all names without
    // testing every combination.
    void modelAndMemoryNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("memory");
        for (const char* m : {"HP2K", "HP3K", "HP4K", "HKCR", "HKII", "SPECIAL"})
            QTest::newRow(m) << QString::fromLatin1(m) << QStringLiteral("256K");
        QTest::newRow("128K") << QStringLiteral("HP2K") << QStringLiteral("128K");
        QTest::newRow("640K") << QStringLiteral("HP4K") << QStringLiteral("640K");
    }

    void modelAndMemoryNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, memory);
        // Built without the macro, because the memory size is set before the connect.
        EmulatedSession t(model);
        // Fails the row if the emulator does not take the memory name.
        QVERIFY(t.terminal.setMemory(memory));
        QVERIFY(t.connect());
        ReaderInformation info;
        QString text;
        QVERIFY(t.session.GetReaderInfo(info, text));
        QCOMPARE(info.ModelName, model);
        QCOMPARE(info.MemoryName, memory);

        ReaderInfo unknown;
        // The names are looked up from codes in the raw record, without a request to the terminal.
        // Codes with no entry must give "Unknown" instead of failing or returning a neighbouring
        // name.
        unknown.bytes[0] = 0x99;
        unknown.bytes[1] = 0x99;
        QCOMPARE(t.session.GetModelName(unknown), QStringLiteral("Unknown"));
        QCOMPARE(t.session.GetMemoryName(unknown), QStringLiteral("Unknown"));
    }

    // With room for one message, the second is refused with a text of its own, unlike the general
    // failure text of AddUserMessage, and the stored message stays.
    void messagePoolFull()
    {
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP4K"), 3);
        t.terminal.setMessagePoolSize(1);
        QString text;
        QVERIFY(t.session.AddUserMessage("1", "first", text));
        QVERIFY(!t.session.AddUserMessage("2", "second", text));
        QCOMPARE(text, QStringLiteral("Message pool full! Message was not added."));
        QCOMPARE(t.terminal.messageCount(), 1);
    }

    // Each fault gives the command's own failure text within the library's
    // time-out, and the session stays usable where the line survives.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        // Whether another user can be read on the same connection once the fault is removed.
        QTest::addColumn<bool>("usableAfterwards");
        QTest::newRow("corrupt answer") << "corrupt"
                                        << "Unable to retrieve user record \"1\" !" << true;
        QTest::newRow("another reader answers") << "reader"
                                                << "Unable to retrieve user record \"1\" !" << false;
        QTest::newRow("refused user") << "user"
                                      << "Unable to retrieve user record \"1\" !" << true;
        QTest::newRow("dropped connection") << "drop"
                                            << "Unable to retrieve user record \"1\" !" << false;
    }

    // Injects a fault into GetUserRecord, checks text and duration, then removes the fault and
    // tries a second read to see whether the session survived.
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(bool, usableAfterwards);
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP2K"), 3);
        // Answers so far on this connection: rsiSetHandReader.
        emu::TerminalFaults f;
        // Answers are counted from the connect: rsiSetHandReader is 1, the idle request 2 and the
        // user record 3. Corrupting answer 2 would test the idle failure instead.
        if (fault == QLatin1String("corrupt"))
            f.corruptAnswer = 3; // idle, then the user record
        else if (fault == QLatin1String("reader"))
            f.answerAsReaderId = 9;
        else if (fault == QLatin1String("user"))
            f.failUserId = QStringLiteral("1");
        else
            f.dropAfterRequests = 2; // idle answered, the user record half sent
        // This fault hits the first request, so the command never gets to the user record and the
        // general checks below do not fit.
        if (fault == QLatin1String("reader")) {
            // Another reader answering already refuses the idle request.
            t.terminal.setFaults(f);
            QString got;
            QString templ;
            int a, r, z;
            QVERIFY(!t.session.GetUserRecord("1", templ, a, r, z, got));
            QCOMPARE(got, QStringLiteral("Failed to Enter Idle Mode. Try again!"));
            return;
        }
        // Set after the connect; a fault active earlier could already break the opening of the
        // channel.
        t.terminal.setFaults(f);
        QElapsedTimer clock;
        clock.start();
        QString got;
        QString templ;
        int a, r, z;
        QVERIFY(!t.session.GetUserRecord("1", templ, a, r, z, got));
        // The command's text, then the library's reason in brackets.
        QVERIFY2(got.startsWith(text + " (") && got.endsWith(QLatin1Char(')')), qPrintable(got));
        // For a dropped line the reason in brackets must name the closed connection, so that it
        // can be told from an answer that did not come.
        if (fault == QLatin1String("drop"))
            QVERIFY2(got.contains(QStringLiteral("closed the connection")), qPrintable(got));
        // A generous limit that still fails if the command hangs or runs through the time-outs
        // many times.
        QVERIFY(clock.elapsed() < 3000);
        // The failed read must still close its bracket. A line that is gone cannot carry the
        // resume, so this is not asked of the dropped connection.
        if (usableAfterwards)
            QCOMPARE(t.terminal.requestLog().last(), Resume);
        // Clears the fault so that the next read depends on the state of the session alone.
        t.terminal.setFaults(emu::TerminalFaults{});
        // User 2 is read when the line survived. After a drop the read must fail, since the
        // session does not reconnect by itself.
        QCOMPARE(t.session.GetUserRecord("2", templ, a, r, z, got), usableAfterwards);
    }

    void download_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("users");
        // Four kilobytes for each bank that held records. 300 users on an HP2K fill bank 0 and
        // part of bank 1, which gives 8.
        QTest::addColumn<int>("kilobytes");
        // Users per bank depend on the model: 53 on an HP4K, 256 on the HP2K and HKII.
        QTest::addColumn<int>("perBank");
        QTest::newRow("empty store") << "HP2K" << 0 << 0 << 256;
        QTest::newRow("HP2K 300 users: 256 + 44") << "HP2K" << 300 << 8 << 256;
        // The edge case: a full bank 0 does not tell whether more users follow, so bank 1 is
        // requested too. It turns out empty and adds no kilobytes, hence 4.
        QTest::newRow("HP2K one full bank") << "HP2K" << 256 << 4 << 256;
        QTest::newRow("HP4K 60 users: 53 + 7") << "HP4K" << 60 << 8 << 53;
        QTest::newRow("HKII 1 user") << "HKII" << 1 << 4 << 256;
    }

    // Downloads a store of known size and compares counts, lines and the whole request log with
    // values worked out from the number of users and the bank size.
    void download()
    {
        QFETCH(QString, model);
        QFETCH(int, users);
        QFETCH(int, kilobytes);
        QFETCH(int, perBank);
        TV_CONNECTED_TERMINAL(t, model, users);
        // An old entry that the download has to remove; otherwise the list would end up one line
        // too long.
        QStringList lines{QStringLiteral("left over")};
        // Values no download can return, so the empty store proves that zeros are really written.
        int usersRead = -1, kb = -1, recordsPerBank = -1;
        QList<int> banks;
        QString text = Untouched;
        bool eventsHandled = false;
        // The timer goes with this scope: it may still be pending when the
        // download handled no events.
        QObject scope;
        // Fires only if events are processed during the download, which is how a window would stay
        // responsive. The lambda refers to locals of this function, so the timer is tied to scope
        // and cannot fire after they are gone.
        QTimer::singleShot(0, &scope, [&] { eventsHandled = true; });
        const bool ok = t.session.DownloadUserRecords(
            &lines,
            [&](int bank, int, int, int, bool&) {
                if (banks.isEmpty() || banks.last() != bank)
                    banks << bank;
            },
            usersRead, kb, recordsPerBank, text);
        QVERIFY2(ok, qPrintable(text));
        QCOMPARE(usersRead, users);
        QCOMPARE(kb, kilobytes);
        QCOMPARE(recordsPerBank, perBank);
        QCOMPARE(lines.size(), users);
        // The empty store has no record to read and processes no events.
        QCOMPARE(eventsHandled, users > 0);
        for (int i = 0; i < lines.size(); ++i) {
            // Lines carry the ID with leading zeros to ten digits: the first is 0000000001. Users
            // are numbered from 1, list positions from 0.
            const QString id = QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0'));
            const auto user = t.terminal.user(QString::number(i + 1));
            // Must come before the dereferences in the comparison.
            QVERIFY(user);
            // The expected line is built from the terminal's own record, so a wrong field or a
            // swapped order in the download shows up.
            QCOMPARE(lines[i], UserRecordLine::Format(id, TemplateBytesToText(user->templ.data()), int(user->authority),
                                                      user->reject, user->timeZone));
        }
        // The text left behind is that of the last user read, for 300 users "User ID "0000000300"
        // is ok". With no users nothing writes to it.
        QCOMPARE(text, users ? QStringLiteral("User ID \"%1\" is ok").arg(users, 10, 10, QLatin1Char('0')) : Untouched);

        // Reader information, then the bank and per-user brackets inside the download's own.
        QStringList expected{QStringLiteral("rsiGetReaderInfo"), Idle};
        // Whole-number division includes the bank after the last full one. 300 / 256 is 1, so
        // banks 0 and 1 are expected; 256 / 256 is also 1, so the empty bank 1 is requested as
        // well.
        for (int bank = 0; bank <= users / perBank; ++bank) {
            expected << QStringLiteral("rsiGetDataBank");
            // For 300 users, bank 1 runs from 256 up to min(300, 512), which makes 44 users. For
            // an empty bank the loop does not run.
            for (int u = bank * perBank; u < std::min(users, (bank + 1) * perBank); ++u)
                expected << bracket({QStringLiteral("rsiGetUserRecord")});
        }
        // Closes the download's own idle request, sent before the first bank. The per-user
        // brackets lie in between.
        expected << Resume;
        QCOMPARE(t.terminal.requestLog(), expected);
    }

    // Passes no list and no callback, which turns the download into a plain count: the banks are
    // read but no user record is requested.
    void downloadCountsOnly()
    {
        // A full HP4K store: every one of the 128 banks holds 53 records.
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP4K"), 128 * 53);
        QCOMPARE(t.terminal.userCount(), 128 * 53);
        int users = 0, kb = 0, perBank = 0;
        QString text;
        QVERIFY2(t.session.DownloadUserRecords(nullptr, {}, users, kb, perBank, text), qPrintable(text));
        QCOMPARE(users, 128 * 53);
        // 128 banks at 4 kilobytes.
        QCOMPARE(kb, 512);
        // Bank 127 is full, yet no bank 128 may be requested, because the store ends there. In a
        // smaller store a full bank is followed by another request.
        QCOMPARE(t.terminal.requestLog().count(QStringLiteral("rsiGetDataBank")), 128);
        QCOMPARE(t.terminal.requestLog().count(QStringLiteral("rsiGetUserRecord")), 0);
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("usersRead");
        QTest::addColumn<int>("kilobytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("stop before the first bank") << "stop0" << 0 << 0 << "Interrupted by the user!";
        // Four kilobytes are already reported, since the bank was read before its users.
        QTest::newRow("stop at the 10th record") << "stop10" << 10 << 4 << "Interrupted by the user!";
        QTest::newRow("stop after bank 0") << "stopafter" << 256 << 4 << "Interrupted by the user!";
        QTest::newRow("bank 1 refused") << "bank" << 256 << 4 << "Unable to retrieve Data Bank \"1\"!";
        // The count is 5 although user 5 failed, as it includes the record being read. The list
        // holds just the four users before it.
        QTest::newRow("user 5 refused") << "user" << 5 << 4 << "Error Getting User Record of Data \"%1\"!";
        QTest::newRow("reader information unreadable") << "info" << 0 << 0 << "Unable to Read the Machine Information!";
        // What the exception says becomes the text of the failed download; the exception does not
        // reach the caller.
        QTest::newRow("callback raises") << "raise" << 3 << 4 << "callback failed";
    }

    // Ends a download of 300 users, which span two banks, at a chosen point. It then checks that
    // the counts show how far it came, that the lines read so far are kept and that the terminal
    // is back in normal operation.
    void downloadFailures()
    {
        QFETCH(QString, fault);
        QFETCH(int, usersRead);
        QFETCH(int, kilobytes);
        QFETCH(QString, text);
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP2K"), 300);
        emu::TerminalFaults f;
        if (fault == QLatin1String("bank"))
            f.failDataBank = 1;
        else if (fault == QLatin1String("user"))
            f.failUserId = QStringLiteral("5");
        else if (fault == QLatin1String("info"))
            f.corruptAnswer = 2;
        // For "info", answer 1 belongs to the connect and answer 2 to rsiGetReaderInfo, which the
        // download sends before it enters idle mode.
        t.terminal.setFaults(f);
        // Stops or throws depending on the row. It is called before the first bank, where stop0
        // ends the download with no kilobytes, and again as users are counted.
        auto progress = [&](int bank, int users, int, int, bool& stop) {
            if (fault == QLatin1String("stop0"))
                stop = true;
            else if (fault == QLatin1String("stop10"))
                stop = users == 10;
            else if (fault == QLatin1String("stopafter"))
                stop = bank == 0 && users == 256;
            else if (fault == QLatin1String("raise") && users == 3)
                throw std::runtime_error("callback failed");
        };
        QStringList lines;
        int users = -1, kb = -1, perBank = -1;
        QString got;
        QVERIFY(!t.session.DownloadUserRecords(&lines, progress, users, kb, perBank, got));
        // This text cannot be compared as a whole, because it contains the library's reason in its
        // middle.
        if (fault == QLatin1String("user")) {
            const auto user = t.terminal.user(QStringLiteral("5"));
            QVERIFY(user);
            // Why first, the record's raw bytes last.
            QVERIFY2(got.startsWith(QStringLiteral("Reading stopped at user \"0000000005\" after 4 users: Unable to "
                                                   "retrieve user record \"0000000005\" ! ("))
                         && got.endsWith(
                             text.arg(QStringLiteral("0000000005") + TemplateBytesToText(user->templ.data()) + "0000")),
                     qPrintable(got));
        } else {
            QCOMPARE(got, text);
        }
        QCOMPARE(users, usersRead);
        QCOMPARE(kb, kilobytes);
        // No lines when the download ended before the first user, otherwise one per user counted.
        // In the "user" row the failing user is counted but has no line: 5 - 1 = 4.
        QCOMPARE(lines.size(), fault == QLatin1String("stop0") || fault == QLatin1String("info")
                                   ? 0
                                   : std::max(0, usersRead - (fault == QLatin1String("user") ? 1 : 0)));
        // The download's bracket is closed whatever happened.
        const QStringList log = t.terminal.requestLog();
        // Unreadable reader information ends the download before idle mode is requested, so there
        // is no bracket to check. Otherwise the counts cover the outer bracket and the per-user
        // ones, and the final request must be a resume.
        if (fault != QLatin1String("info")) {
            QCOMPARE(log.count(Idle), log.count(Resume));
            QCOMPARE(log.last(), Resume);
        }
        QVERIFY(!t.terminal.idle());
    }

    void enrollment_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("finished") << "template" << true << Untouched;
        // A time-out and a cancel at the terminal share one text.
        QTest::newRow("time-out at the terminal")
            << "timeout" << false << "Remote Enrollment failed! Timeout or Cancelled by the Remote.";
        QTest::newRow("cancelled at the terminal")
            << "cancel" << false << "Remote Enrollment failed! Timeout or Cancelled by the Remote.";
    }

    // Lets the terminal finish, time out or cancel by itself while EnrollUser polls it, and checks
    // the progress calls, the template and the requests sent.
    void enrollment()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, ok);
        QFETCH(QString, errorText);
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP2K"), 0);
        t.terminal.setEnrollment(150, outcome);
        // An old template must not survive a failed enrollment, or the caller could store it for
        // the wrong user.
        QString templ = QStringLiteral("old");
        QString error = Untouched;
        int calls = 0;
        // One above the total, so the first call may report the full 20000.
        int lastRemaining = 20001;
        bool eventsHandled = false;
        // The timer goes with this scope: it may still be pending when the
        // download handled no events.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] { eventsHandled = true; });
        const bool result = t.session.EnrollUser(
            [&](int total, int remaining, bool failed, bool&) {
                QCOMPARE(total, 20000);
                // The time left may not rise between calls. Staying above 15000 shows that the
                // enrollment ended on the terminal's outcome and not because the time ran out. A
                // failed check leaves just the lambda; QtTest still records it for the test.
                QVERIFY(remaining <= lastRemaining && remaining <= 20000 && remaining > 15000);
                QVERIFY(!failed);
                lastRemaining = remaining;
                ++calls;
            },
            templ, error);
        QCOMPARE(result, ok);
        QCOMPARE(error, errorText);
        // One call would not show that progress is reported repeatedly.
        QVERIFY(calls >= 2);
        QVERIFY(eventsHandled);
        // 18 hex digits are a nine-byte template; after a failure the old value has been emptied.
        QCOMPARE(templ.size(), ok ? 18 : 0);
        const QStringList log = t.terminal.requestLog();
        QCOMPARE(log.first(), QStringLiteral("rsiEnrollUser"));
        // Enrollment needs a person at the terminal, and it is expected to run without idle mode.
        QVERIFY(!log.contains(Idle));
        // The template is fetched after a finished enrollment and not after a time-out or cancel.
        QCOMPARE(log.contains(QStringLiteral("rsiGetLastTemplate")), ok);
    }

    // Three ways for an enrollment to end badly, one after the other on a single session. The
    // terminal must be left without a running enrollment before the last one, hence the abort in
    // between.
    void enrollmentCancelAndErrors()
    {
        TV_CONNECTED_TERMINAL(t, QStringLiteral("HP2K"), 0);
        // Long enough that the enrollment cannot finish before the test cancels it.
        t.terminal.setEnrollment(60000, QStringLiteral("template"));
        QString templ, error = Untouched;
        QVERIFY(!t.session.EnrollUser([](int, int, bool, bool& cancel) { cancel = true; }, templ, error));
        // A cancel by the caller is not an error: the text is emptied, although the result is
        // false.
        QCOMPARE(error, QString());
        // The cancel takes effect after one status request, and the terminal is told to abort
        // instead of being left waiting for a hand.
        QCOMPARE(t.terminal.requestLog(), (QStringList{"rsiEnrollUser", "rsiGetStatus", "rsiAbortCommand"}));

        // An enrollment already running refuses a second one.
        QCOMPARE(test::BuiltRsiLibrary().rsiEnrollUser(t.session.Channel(), 0), 0);
        QVERIFY(!t.session.EnrollUser({}, templ, error));
        QCOMPARE(error, QStringLiteral("Enrollment Failed, Error Code: 107"));
        QCOMPARE(test::BuiltRsiLibrary().rsiAbortCommand(t.session.Channel()), 0);

        // The line drops while polling.
        emu::TerminalFaults f;
        // Set after the earlier requests on this connection, just before the next enrollment.
        f.dropAfterRequests = 1;
        t.terminal.setFaults(f);
        bool sawFailure = false;
        QVERIFY(!t.session.EnrollUser([&](int, int, bool failed, bool&) { sawFailure = failed; }, templ, error));
        // Either text is right: the drop can be noticed by a status request or by the request that
        // starts the enrollment.
        QVERIFY(error == QStringLiteral("rsiGetStatus failed!")
                || error.startsWith(QStringLiteral("Enrollment Failed")));
    }
};

QTEST_GUILESS_MAIN(TerminalCommandsTest)
#include "TerminalCommandsTest.moc"
