// The start-up database check, "Choose another database" and "Change System
// Database", answered from a script.

#include "base/AppContext.h"
#include "crypto/PasswordHash.h"
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "db/SystemDatabaseChoice.h"
#include "db/SystemSchema.h"

#include "ScriptedDialogs.h"
#include "TestContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using tv::test::ScriptedDialogs;

namespace {

// The tests compare these question texts whole, so spelling, blank lines and "\r\n" here must stay
// identical to what the dialogs show. A wording change on either side alone makes the comparisons
// fail.
const QString kDefaultQuestion = QStringLiteral(
    "The Database source is invalid or not configured!\r\n\r\nWould you like to select the default Database?\r\n\r\n"
    "YES : to select the default (SQLite)\r\nNO : to select different Database source\r\nCANCEL : to exist "
    "Tallyvane");
const QString kConfigureQuestion =
    QStringLiteral("You did not configue the database source!\r\n\r\nWould you like to configure it now?\r\n\r\n"
                   "YES: To Configure the Database Source\r\nNO: To exist Tallyvane");
// Builds the offer to create a missing SQLite file, as expected for a given connection string. The
// path is shown with native separators, so the expectation holds on Windows as well.
QString creationQuestion(const QString& connectionString)
{
    // Takes all the text after the first "Data Source=", so that key must come last and be spelled
    // exactly this way. "Provider=SQLite;Data Source=/tmp/t/missing.db" gives "/tmp/t/missing.db";
    // a key after it would end up in the file name.
    const QString file = connectionString.section(QStringLiteral("Data Source="), 1);
    return QStringLiteral("The database file %1 does not exist yet.\r\n\r\nWould you like to create it now?")
        .arg(QDir::toNativeSeparators(file));
}

const QString kChangeQuestion = QStringLiteral("Are you sure you want to change to the selected Database?");

// Records which hooks ran, in order, and what the editor was started with.
struct HookLog {
    // The hooks capture this object by pointer, so it must stay alive and in place for as long as
    // the hooks from it are in use. The tests keep it as a local beside the call.
    explicit HookLog(AppContext& context) : ctx(&context) {}
    AppContext* ctx;
    QStringList calls;
    QStringList editorStartedWith;
    bool guardAnswer = true;
    // Used up from the front, one entry per editor call. A std::nullopt entry means the editor was
    // cancelled, and so does an empty list.
    QList<std::optional<QString>> editorAnswers;
    // Left null unless a test sets it; the read hook then loads an empty connection string, which
    // brings up the default question.
    QString settingsValue; // what ReadSettings loads into SystemConnectionString
    QString written;       // SystemConnectionString at the last WriteSettings

    SystemDatabaseHooks hooks()
    {
        SystemDatabaseHooks h;
        // Overwrites whatever string an earlier test left in the shared context, so a start-up
        // test begins from its own settingsValue.
        h.readSettings = [this] {
            calls << QStringLiteral("read");
            ctx->SystemConnectionString = settingsValue;
        };
        // Keeps a copy of the string at the moment of writing, which shows whether the context was
        // already updated when the settings were saved.
        h.writeSettings = [this] {
            calls << QStringLiteral("write");
            written = ctx->SystemConnectionString;
        };
        h.unsavedChangesGuard = [this] {
            calls << QStringLiteral("guard");
            return guardAnswer;
        };
        h.editConnectionString = [this](const QString& current) -> std::optional<QString> {
            calls << QStringLiteral("edit");
            editorStartedWith << current;
            return editorAnswers.isEmpty() ? std::nullopt : editorAnswers.takeFirst();
        };
        // Log-off and log-on record the string in force when they run. That lets a test prove the
        // order: log-off must still see the old database and log-on must already see the new one.
        h.logOff = [this] { calls << QStringLiteral("logoff:") + ctx->SystemConnectionString; };
        h.logOn = [this] { calls << QStringLiteral("logon:") + ctx->SystemConnectionString; };
        return h;
    }
};

} // namespace

// Runs the start-up check and the later database change against real SQLite files in a temporary
// folder, with scripted dialogs and recorded hooks in place of the operator and the application. A
// test sets the stored or current string, queues the answers, makes one call, then compares
// questions, hook order and the resulting connection string. The context and the two working
// databases are shared by the tests, so a test has to set whatever context values it relies on
// beyond those that init() resets.
class SystemDatabaseChoiceTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    // The folder and the files in it are removed when the test object is destroyed.
    QTemporaryDir folder;
    QString working;  // a system database that opens
    QString working2; // another one
    QString missing;  // a file that is not there
    QString badPassword;

private slots:
    void initTestCase()
    {
        working = QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("a.db"));
        working2 = QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("b.db"));
        missing = QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("missing.db"));
        // Refers to port 1 on the local machine, where normally nothing listens, so opening fails
        // without an outside server. The password is there so that a test can check that it is
        // masked in the message.
        badPassword = QStringLiteral(
            "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=admin;Password=Secret;Timeout=2");
        QString error;
        // Creates both databases once for the whole run. If either fails, Qt Test skips the test
        // functions, since they depend on these files.
        QVERIFY2(CreateSystemDatabase(working, QStringLiteral("A"), &error), qPrintable(error));
        QVERIFY2(CreateSystemDatabase(working2, QStringLiteral("B"), &error), qPrintable(error));
    }
    void init()
    {
        // Runs before each test function and each data row, and so undoes the other default that
        // some tests set.
        ctx->DefaultConnectionString = missing; // the default is never tested on Yes
    }
    void cleanup() { ClosePooledConnections(); }

    // A stored string that opens ends the check at once: no dialog, and no write of settings that
    // have not changed.
    void workingStoredStringPassesWithoutQuestion()
    {
        ScriptedDialogs dialogs;
        HookLog log(ctx);
        log.settingsValue = working;
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(log.calls, QStringList{QStringLiteral("read")});
        QCOMPARE(ctx->SystemConnectionString, working);
    }

    // Three kinds of unusable stored string that must lead to the same question: none at all, a
    // file that is not there, and an Access provider.
    void yesSelectsTheDefaultUntested_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString();
        // Gives "missing.dbx", a different missing file from the default, so the final comparison
        // with the default proves that the string was really replaced.
        QTest::newRow("missing file") << missing + QStringLiteral("x");
        QTest::newRow("access") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Vanedesk.mdb");
    }
    void yesSelectsTheDefaultUntested()
    {
        QFETCH(QString, stored);
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes, MsgResult::No};
        HookLog log(ctx);
        log.settingsValue = stored;
        // The check passes although the default cannot be opened yet: declining to create the file
        // does not undo the choice of the default.
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        // The default's file is missing: its creation is offered after the question, and declined here.
        QCOMPARE(dialogs.messageTexts(), QStringList({kDefaultQuestion, creationQuestion(missing)}));
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("missing.db"))));
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
        QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNoCancel);
        // Yes goes straight from reading to writing; the guard and the editor belong to the No
        // branch.
        QCOMPARE(log.calls, QStringList({QStringLiteral("read"), QStringLiteral("write")}));
        QCOMPARE(log.written, missing);
        QCOMPARE(ctx->SystemConnectionString, missing);
    }

    // The first start: the default file is missing and the operator creates
    // it; the password is asked twice, hidden, and typed again when the two differ.
    void yesCreatesAMissingDefault()
    {
        // The "new" folder does not exist beforehand, so creating the database has to create its
        // folder too.
        const QString fresh =
            QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("new/first.db"));
        ctx->DefaultConnectionString = fresh;
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes, MsgResult::Yes};
        // Seven answers for four values: the blank name is refused and asked again, then "Acme
        // Works" and "Ann" are taken. "s3cret" and "s3cres" differ, so both password prompts come
        // back and get "s3cret" twice.
        dialogs.inputAnswers = {QStringLiteral("  "),     QStringLiteral("Acme Works"), QStringLiteral("Ann"),
                                QStringLiteral("s3cret"), QStringLiteral("s3cres"),     QStringLiteral("s3cret"),
                                QStringLiteral("s3cret")};
        HookLog log(ctx);
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        const QString file = QDir::toNativeSeparators(folder.filePath(QStringLiteral("new/first.db")));
        QCOMPARE(dialogs.messageTexts(),
                 QStringList({kDefaultQuestion, creationQuestion(fresh),
                              QStringLiteral("Please provide the organisation name!"),
                              QStringLiteral("The two passwords are not the same; please type them again."),
                              QStringLiteral("The system database %1 was created with the operator Ann.").arg(file)}));
        QCOMPARE(dialogs.unanswered, 0);
        // Checks both directions: a prompt that mentions a password must be hidden, and any other
        // must not be. Leaving off the first letter matches "Password" and "password" alike.
        for (const auto& asked : dialogs.asked)
            if (asked.kind == test::AskedDialog::Input)
                QCOMPARE(asked.hidden, asked.text.contains(QStringLiteral("assword")));
        QCOMPARE(ctx->SystemConnectionString, fresh);
        QVERIFY(TestConnection(fresh));
        QCOMPARE(ReadFirstFieldText(fresh, QStringLiteral("SELECT * FROM SystemSettings"),
                                    QStringLiteral("OrganizationName")),
                 QStringLiteral("Acme Works"));
        // Reads the stored value back from the new database to show that it does not contain the
        // typed password, yet still verifies against it.
        const QString stored = ReadFirstFieldText(fresh, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                                                  QStringLiteral("Password"), {QStringLiteral("Ann")});
        QVERIFY(!stored.isEmpty() && !stored.contains(QStringLiteral("s3cret")));
        QVERIFY(VerifyPassword(QStringLiteral("s3cret"), stored));
    }

    void createdDefaultLeavesNothingWhenCancelled()
    {
        const QString fresh =
            QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("gone.db"));
        ctx->DefaultConnectionString = fresh;
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes, MsgResult::Yes};
        // The third answer cancels the password prompt, after the organisation and operator names
        // were given. The default stays chosen and the check passes, but no half-made file may
        // remain.
        dialogs.inputAnswers = {QStringLiteral("Acme"), QStringLiteral("Ann"), std::nullopt};
        HookLog log(ctx);
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("gone.db"))));
    }

    // A file that is not a database, or is missing, is named in the error text.
    void unreadableFileIsNamed()
    {
        const QString junkPath = folder.filePath(QStringLiteral("junk.db"));
        QFile junk(junkPath);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // A real SQLite file begins with a fixed header, which this run of "x" lacks. The file
        // exists and has content, so the failure is about its format and not about a missing file.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QString error;
        QVERIFY(!TestConnection(QStringLiteral("Provider=SQLite;Data Source=") + junkPath, &error));
        // Only the start is compared, as further detail may follow the sentence.
        QVERIFY2(
            error.startsWith(QStringLiteral("The file %1 is not a database").arg(QDir::toNativeSeparators(junkPath))),
            qPrintable(error));
        // Reuses the same error string: the whole-text comparison below also shows that the new
        // message replaces the old one.
        QVERIFY(!TestConnection(missing, &error));
        QCOMPARE(error, QStringLiteral("The database file %1 does not exist.")
                            .arg(QDir::toNativeSeparators(folder.filePath(QStringLiteral("missing.db")))));
    }

    // Cancel at the first question fails the check with nothing written.
    void cancelEndsTheCheck()
    {
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Cancel};
        HookLog log(ctx);
        QVERIFY(!RunStartupDatabaseCheck(ctx, log.hooks()));
        QCOMPARE(log.calls, QStringList{QStringLiteral("read")});
    }

    void noThenEditorCancelledAsksToConfigure()
    {
        ScriptedDialogs dialogs;
        // No at the default question; editor cancelled; Yes (again); editor
        // returns the current string unchanged; No: the check fails.
        dialogs.messageAnswers = {MsgResult::No, MsgResult::Yes, MsgResult::No};
        HookLog log(ctx);
        // The first entry cancels the editor. The second equals the default set in init(), which
        // is what the editor started from, so it counts as no change. Both lead to the same
        // configure question.
        log.editorAnswers = {std::nullopt, missing};
        QVERIFY(!RunStartupDatabaseCheck(ctx, log.hooks()));
        QCOMPARE(dialogs.messageTexts(), QStringList({kDefaultQuestion, kConfigureQuestion, kConfigureQuestion}));
        QCOMPARE(dialogs.asked.at(1).icon, MsgIcon::Error);
        QCOMPARE(dialogs.asked.at(1).buttons, MsgButtons::YesNo);
        // The guard is asked again before the second edit; its first answer is not remembered.
        QCOMPARE(log.calls, QStringList({"read", "guard", "edit", "guard", "edit"}));
        // The editor starts from the default the check fell back to.
        QCOMPARE(log.editorStartedWith, QStringList({missing, missing}));
        QVERIFY(!log.calls.contains(QStringLiteral("write")));
    }

    // OK without a change, though the editor wrote the string anew, is "not
    // configured": nothing is written and the operator is asked again.
    void startupEditorUnchangedWrittenAnew()
    {
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::No, MsgResult::No};
        // The default must be a working database here: the editor starts from it, and its answer
        // names the same file with the keys swapped and extra semicolons. The comparison therefore
        // goes by content, not by text.
        ctx->DefaultConnectionString = working;
        HookLog log(ctx);
        log.settingsValue = missing;
        log.editorAnswers = {QStringLiteral("Data Source=") + folder.filePath(QStringLiteral("a.db"))
                             + QStringLiteral(";Provider=SQLite;;")};
        QVERIFY(!RunStartupDatabaseCheck(ctx, log.hooks()));
        QCOMPARE(dialogs.messageTexts(), QStringList({kDefaultQuestion, kConfigureQuestion}));
        QCOMPARE(log.calls, QStringList({"read", "guard", "edit"}));
        // The context keeps the default that the check fell back to even though the check failed;
        // only the saved settings are left alone.
        QCOMPARE(ctx->SystemConnectionString, working);
    }

    // A chosen string that opens is accepted without a further question and then written; the
    // confirmation used when changing the database later is not asked at start-up.
    void noThenWorkingStringIsChosen()
    {
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::No};
        HookLog log(ctx);
        log.editorAnswers = {working2};
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        QCOMPARE(dialogs.messageTexts(), QStringList{kDefaultQuestion});
        QCOMPARE(ctx->SystemConnectionString, working2);
        QCOMPARE(log.written, working2);
        QCOMPARE(log.calls, QStringList({"read", "guard", "edit", "write"}));
    }

    void failingChoiceShowsMaskedStringThenRepeats()
    {
        ScriptedDialogs dialogs;
        // No; the chosen string fails (warning, OK); Yes to configure; a working one.
        dialogs.messageAnswers = {MsgResult::No, MsgResult::Ok, MsgResult::Yes};
        HookLog log(ctx);
        log.editorAnswers = {badPassword, working};
        QVERIFY(RunStartupDatabaseCheck(ctx, log.hooks()));
        const QStringList texts = dialogs.messageTexts();
        QCOMPARE(texts.size(), 3);
        // Compares only up to the error text, whose wording depends on the driver and the system.
        // The rest of the string is shown as given, with the password replaced by asterisks.
        QVERIFY2(texts.at(1).startsWith(
                     QStringLiteral("Failed to open Connection String \"Provider=PostgreSQL;Host=127.0.0.1;"
                                    "Port=1;Database=x;User ID=admin;Password=*****;Timeout=2\" !\r\n"
                                    "Error Message: ")),
                 qPrintable(texts.at(1)));
        QVERIFY(texts.at(1).size() > QStringLiteral("Error Message: ").size() + 100);
        QVERIFY(!texts.at(1).contains(QStringLiteral("Secret")));
        QCOMPARE(dialogs.asked.at(1).icon, MsgIcon::Warning);
        QCOMPARE(dialogs.asked.at(1).buttons, MsgButtons::Ok);
        QCOMPARE(texts.at(2), kConfigureQuestion);
        QCOMPARE(ctx->SystemConnectionString, working);
        // The failed string was never the last one saved: what is written is the one that opened.
        QCOMPARE(log.written, working);
    }

    // When the guard refuses, the editor is not opened and the configure question follows, just as
    // after a cancelled edit. The first No asks for another database, the second declines to
    // configure one.
    void guardRefusedAtStartupCountsAsNotConfigured()
    {
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::No, MsgResult::No};
        HookLog log(ctx);
        log.guardAnswer = false;
        QVERIFY(!RunStartupDatabaseCheck(ctx, log.hooks()));
        QCOMPARE(log.calls, QStringList({"read", "guard"}));
    }

    // The rows go one step further at a time: guard, editor, comparison with the current string,
    // test of the new one, confirmation, change. Each early stop must leave the calls after it out
    // of the log. The "questions" column holds the beginnings of the expected messages.
    void changeSystemDatabase_data()
    {
        QTest::addColumn<bool>("guard");
        QTest::addColumn<QString>("edited"); // "-" for cancelled, "=" for unchanged
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("changed");
        QTest::newRow("guard refused") << false << working2 << QList<MsgResult>{} << QStringList{}
                                       << QStringList{"guard"} << false;
        QTest::newRow("editor cancelled")
            << true << "-" << QList<MsgResult>{} << QStringList{} << QStringList{"guard", "edit"} << false;
        QTest::newRow("editor unchanged")
            << true << "=" << QList<MsgResult>{} << QStringList{} << QStringList{"guard", "edit"} << false;
        // The editor builds the string anew: other spelling of the keys, blanks, a trailing ";".
        QTest::newRow("editor unchanged, written anew")
            << true << "provider = sqlite; DATA SOURCE=" + folder.filePath(QStringLiteral("a.db")) + ";"
            << QList<MsgResult>{} << QStringList{} << QStringList{"guard", "edit"} << false;
        // The string is tested before the operator is asked to confirm, so only the failure
        // message appears here and not the change question.
        QTest::newRow("test fails") << true << missing << QList<MsgResult>{MsgResult::Ok}
                                    << QStringList{QStringLiteral("Failed to open Connection String \"") + missing}
                                    << QStringList{"guard", "edit"} << false;
        QTest::newRow("no at the question") << true << working2 << QList<MsgResult>{MsgResult::No}
                                            << QStringList{kChangeQuestion} << QStringList{"guard", "edit"} << false;
        // The order matters: log-off runs while the old string is still in force, the settings are
        // saved next, and log-on follows with the new string.
        QTest::newRow("yes") << true << working2 << QList<MsgResult>{MsgResult::Yes} << QStringList{kChangeQuestion}
                             << QStringList{"guard", "edit", "logoff:" + working, "write", "logon:" + working2} << true;
    }
    void changeSystemDatabase()
    {
        QFETCH(bool, guard);
        QFETCH(QString, edited);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, calls);
        QFETCH(bool, changed);
        // Set directly because this path does not call the read hook. Without it a row would start
        // from whatever the previous test left behind.
        ctx->SystemConnectionString = working;
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = answers;
        HookLog log(ctx);
        log.guardAnswer = guard;
        // "=" makes the editor return the current string. For "-" the list stays empty, which the
        // edit hook reports as cancelled.
        if (edited == QLatin1String("="))
            log.editorAnswers = {working};
        else if (edited != QLatin1String("-"))
            log.editorAnswers = {edited};
        QCOMPARE(ChangeSystemDatabase(ctx, log.hooks()), changed);
        QCOMPARE(log.calls, calls);
        const QStringList texts = dialogs.messageTexts();
        // The counts are compared first, so the loop below cannot run past the expected questions
        // or overlook an extra dialog.
        QCOMPARE(texts.size(), questions.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(texts.at(i).startsWith(questions.at(i)), qPrintable(texts.at(i)));
        if (!texts.isEmpty())
            QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
        if (questions == QStringList{kChangeQuestion})
            QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNo);
        // A row that expects a change must therefore edit to working2; a row with another target
        // needs this line adapted. Otherwise the old string must still be in place.
        QCOMPARE(ctx->SystemConnectionString, changed ? working2 : working);
        QCOMPARE(dialogs.unanswered, 0);
    }
};

// Starts a QCoreApplication without a GUI, so no real window can be shown and the dialogs must be
// answered from the script. The moc include below is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(SystemDatabaseChoiceTest)
#include "SystemDatabaseChoiceTest.moc"
