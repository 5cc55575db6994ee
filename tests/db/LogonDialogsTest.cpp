// The logon and change-password dialogs driven as an operator drives them,
// shown without a modal loop, on both engines.

#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/DatabaseHelpers.h"
#include "db/OperatorLogon.h"
#include "db/SystemConnection.h"
#include "db/TFormChangePassword.h"
#include "db/TFormLogon.h"

#include "ControlByName.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tv;
using tv::test::control;
using tv::test::ScriptedDialogs;
using tv::test::TestContext;
using tv::test::TestDatabases;

namespace {

// The iteration count is written into each stored hash, and the cost of PBKDF2 grows with it, so
// rows seeded at 1000 stay cheap to create and to check.
constexpr int kSeedIterations = 1000;

// Port 1 of the local host normally has no server, so a check that reaches the database through
// this string ends in a connection failure. Tests also use it to show that a path does not get as
// far as the database.
const QString kUnreachable =
    QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=admin;Password=Secret;Timeout=2");

// Hashes the clear password at the seed count and binds all three values as parameters. The result
// of ExecuteSql is handed on so that the caller can stop when seeding fails.
bool addAccount(const QString& cs, const QString& name, const QString& password, int flag)
{
    return ExecuteSql(cs, QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, ?)"),
                      {name, HashPassword(password, kSeedIterations), flag});
}

// Reads the raw column text, not a verdict on a password. Comparing it before and after an action
// shows any rewrite, even one with the same password, because a new hash gets a new salt.
QString storedPassword(const QString& cs, const QString& name)
{
    return ReadFirstFieldText(cs, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                              QStringLiteral("Password"), {name});
}

// Records the status text and whether the fields were enabled each time the
// status label paints.
class PaintRecorder : public QObject {
public:
    // Only the status label is filtered; the field is just asked for its state at each paint. Both
    // pointers are borrowed from the dialog, so the recorder is declared after the form and goes
    // first.
    PaintRecorder(QLabel* status, QWidget* field) : m_status(status), m_field(field)
    {
        status->installEventFilter(this);
    }
    // Grows in step with fieldEnabled: index i in both lists describes the same paint.
    QStringList texts;
    QList<bool> fieldEnabled;

protected:
    // A filter runs before the label handles the event, so this sees the text that is about to be
    // painted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_status && event->type() == QEvent::Paint) {
            texts << m_status->text();
            fieldEnabled << m_field->isEnabled();
        }
        // Returning false passes the event on, so the label still paints itself.
        return false;
    }

private:
    QLabel* m_status;
    QWidget* m_field;
};

// The logon dialog's controls, found by name.
struct LogonUi {
    // Collects raw pointers by object name. The widgets belong to the form, so this struct is
    // valid only while that form lives, and renaming a control in the dialog breaks the lookup
    // here.
    explicit LogonUi(const QWidget& form)
        : bsSkinStdLabelUserName(control<QLabel>(form, "bsSkinStdLabelUserName")),
          bsSkinEditUserName(control<QLineEdit>(form, "bsSkinEditUserName")),
          bsSkinStdLabelPassword(control<QLabel>(form, "bsSkinStdLabelPassword")),
          bsSkinPasswordEdit1(control<QLineEdit>(form, "bsSkinPasswordEdit1")),
          bsSkinLabelStatus(control<QLabel>(form, "bsSkinLabelStatus")),
          bsSkinButtonOK(control<QPushButton>(form, "bsSkinButtonOK")),
          bsSkinButtonCancel(control<QPushButton>(form, "bsSkinButtonCancel"))
    {}
    QLabel* bsSkinStdLabelUserName;
    QLineEdit* bsSkinEditUserName;
    QLabel* bsSkinStdLabelPassword;
    QLineEdit* bsSkinPasswordEdit1;
    QLabel* bsSkinLabelStatus;
    QPushButton* bsSkinButtonOK;
    QPushButton* bsSkinButtonCancel;
};

// The change-password dialog's controls, found by name.
struct ChangeUi {
    // Works like LogonUi. Both dialogs name their buttons alike, so each lookup has to start from
    // its own form.
    explicit ChangeUi(const QWidget& form)
        : bsSkinStdLabelOld(control<QLabel>(form, "bsSkinStdLabelOld")),
          bsSkinPasswordEditOld(control<QLineEdit>(form, "bsSkinPasswordEditOld")),
          bsSkinStdLabelNew(control<QLabel>(form, "bsSkinStdLabelNew")),
          bsSkinPasswordEditNew(control<QLineEdit>(form, "bsSkinPasswordEditNew")),
          bsSkinStdLabelNew2(control<QLabel>(form, "bsSkinStdLabelNew2")),
          bsSkinPasswordEditNew2(control<QLineEdit>(form, "bsSkinPasswordEditNew2")),
          bsSkinButtonOK(control<QPushButton>(form, "bsSkinButtonOK")),
          bsSkinButtonCancel(control<QPushButton>(form, "bsSkinButtonCancel"))
    {}
    QLabel* bsSkinStdLabelOld;
    QLineEdit* bsSkinPasswordEditOld;
    QLabel* bsSkinStdLabelNew;
    QLineEdit* bsSkinPasswordEditNew;
    QLabel* bsSkinStdLabelNew2;
    QLineEdit* bsSkinPasswordEditNew2;
    QPushButton* bsSkinButtonOK;
    QPushButton* bsSkinButtonCancel;
};

// Leaves out the status label, because this list is for the controls a refused logon must enable
// again.
QList<QWidget*> logonControls(const LogonUi& ui)
{
    return {ui.bsSkinStdLabelUserName, ui.bsSkinEditUserName, ui.bsSkinStdLabelPassword,
            ui.bsSkinPasswordEdit1,    ui.bsSkinButtonOK,     ui.bsSkinButtonCancel};
}

// Labels are included along with fields and buttons, so a label left grey after the attempt is
// caught too.
QList<QWidget*> changeControls(const ChangeUi& ui)
{
    return {ui.bsSkinStdLabelOld,  ui.bsSkinPasswordEditOld,  ui.bsSkinStdLabelNew, ui.bsSkinPasswordEditNew,
            ui.bsSkinStdLabelNew2, ui.bsSkinPasswordEditNew2, ui.bsSkinButtonOK,    ui.bsSkinButtonCancel};
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a test once per row of its
// _data slot. Each test builds its own TestContext and dialog, so settings changed by one do not
// reach the next; only the database provider is shared.
class LogonDialogsTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    // Started once in initTestCase, before a test asks it for a database.
    TestDatabases dbs;

    // A system database with "Admin" (password "Secret1") and "NoFlag" ("Pass0", flag 0).
    QString accounts(const QString& cs)
    {
        // The first failed insert ends the seeding. The empty string returned then tells the
        // caller that the database is not usable, while success gives back the same connection
        // string.
        if (!addAccount(cs, QStringLiteral("Admin"), QStringLiteral("Secret1"), 1)
            || !addAccount(cs, QStringLiteral("NoFlag"), QStringLiteral("Pass0"), 0))
            return QString();
        return cs;
    }

private slots:
    void initTestCase() { dbs.start(); }

    void logonDialogLayout();
    void logonMessages_data();
    void logonMessages();
    void logonSucceedsWithNameAsTyped_data() { TestDatabases::addEngineRows(); }
    void logonSucceedsWithNameAsTyped();
    void logonShowsWaitWhileChecking();
    void logonEnterPressesOkAndCancelChecksNothing();

    void changePasswordLayout();
    void changePassword_data();
    void changePassword();
    void changePasswordStoreFailures_data();
    void changePasswordStoreFailures();
    void changePasswordEnterChain();
};

// Checks the fixed texts and flags first, then uses two forms to compare the initial focus with
// and without a remembered name.
void LogonDialogsTest::logonDialogLayout()
{
    TestContext ctx;
    TFormLogon form(ctx);
    const LogonUi ui(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Logon"));
    QCOMPARE(ui.bsSkinStdLabelUserName->text(), QStringLiteral("Logon Name"));
    QCOMPARE(ui.bsSkinStdLabelPassword->text(), QStringLiteral("Password"));
    QCOMPARE(ui.bsSkinPasswordEdit1->echoMode(), QLineEdit::Password);
    // The ampersand marks the shortcut letter and is part of the text, so it belongs in the
    // comparison.
    QCOMPARE(ui.bsSkinButtonOK->text(), QStringLiteral("&OK"));
    // In a Qt dialog the default button is the one that Enter presses.
    QVERIFY(ui.bsSkinButtonOK->isDefault());
    QCOMPARE(ui.bsSkinButtonCancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(ui.bsSkinLabelStatus->text().isEmpty());
    QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("bsSkinEditUserName")));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));

    // A prefilled name sends the focus to the password; a blank one does not.
    form.setOperatorName(QStringLiteral("  Admin  "));
    // A name set by the program is trimmed, unlike one typed by the operator, which
    // logonSucceedsWithNameAsTyped expects back with its blanks.
    QCOMPARE(ui.bsSkinEditUserName->text(), QStringLiteral("Admin"));
    form.show();
    // focusWidget() names the child that holds the focus inside this window even when the window
    // is not the active one, so the check does not depend on the desktop.
    QCOMPARE(form.focusWidget(), ui.bsSkinPasswordEdit1);
    form.hide();

    // A second form is needed because the first one already carries a name and has been shown.
    TFormLogon blank(ctx);

    const LogonUi blankUi(blank);
    blank.setOperatorName(QStringLiteral("   "));
    blank.show();
    // Only the password field is ruled out; which other control gets the focus is left open.
    QVERIFY(blank.focusWidget() != blankUi.bsSkinPasswordEdit1);
}

// Five cases on two engines give ten rows, with tags such as "sqlite: blank name".
void LogonDialogsTest::logonMessages_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // The two NoFlag rows fix the order of the checks: "wrong" gives "Wrong Password!", and only
    // the right "Pass0" gets as far as "Insufficient Privilege!". "secret1" differs from the
    // stored "Secret1" in one letter's case, so passwords are case-sensitive.
    const struct {
        const char* tag;
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {"blank name", "   ", "Secret1", "User Name not provided!"},
        {"unknown name", "Nobody", "Secret1", "Invalid User Name!"},
        {"wrong password", "Admin", "secret1", "Wrong Password!"},
        {"wrong password without flag", "NoFlag", "wrong", "Wrong Password!"},
        {"no flag", "NoFlag", "Pass0", "Insufficient Privilege!"},
    };
    for (const char* engine : {"sqlite", "postgresql"})
        for (const auto& c : cases)
            QTest::addRow("%s: %s", engine, c.tag) << QString::fromLatin1(engine) << QString::fromLatin1(c.name)
                                                   << QString::fromLatin1(c.password) << QString::fromLatin1(c.message);
}

// A refused logon keeps the dialog open with the reason in the status label,
// every control enabled again and the name selected for another try.
void LogonDialogsTest::logonMessages()
{
    TestContext ctx;
    // The macro supplies cs; the engine column is not fetched in this function.
    TV_SYSTEM_DATABASE(dbs, cs);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // A failed seeding gives an empty string, which the next line turns into a failure here
    // instead of a puzzling message from the dialog later.
    ctx->SystemConnectionString = accounts(cs);
    QVERIFY(!ctx->SystemConnectionString.isEmpty());

    TFormLogon form(ctx);

    const LogonUi ui(form);
    form.show();
    ui.bsSkinEditUserName->setText(name);
    ui.bsSkinPasswordEdit1->setText(password);
    // The outcome is read straight after the click, so the whole check has to finish inside the
    // button's handler. Moving it to a thread or timer would break this test.
    QTest::mouseClick(ui.bsSkinButtonOK, Qt::LeftButton);

    QCOMPARE(ui.bsSkinLabelStatus->text(), message);
    QVERIFY(form.isVisible());
    // Rejected is also the result of a dialog that has not finished, so this line alone does not
    // show that it stayed open; the visibility check before it does.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    for (QWidget* w : logonControls(ui))
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(form.focusWidget(), ui.bsSkinEditUserName);
    // The selection must equal the text as entered. In the blank-name row that is three blanks, so
    // the dialog may not trim the field itself.
    QCOMPARE(ui.bsSkinEditUserName->selectedText(), name);
    QCOMPARE(ui.bsSkinPasswordEdit1->text(), password);
}

// The account is "Admin" and the operator types " Admin ". The logon must ignore the outer blanks,
// yet operatorName() must return them, and the change-password test starts from such a name.
void LogonDialogsTest::logonSucceedsWithNameAsTyped()
{
    TestContext ctx;
    TV_SYSTEM_DATABASE(dbs, cs);
    ctx->SystemConnectionString = accounts(cs);

    TFormLogon form(ctx);

    const LogonUi ui(form);
    form.show();
    // Key events go through the field's normal input handling, which setText would bypass.
    QTest::keyClicks(ui.bsSkinEditUserName, QStringLiteral(" Admin "));
    QTest::keyClicks(ui.bsSkinPasswordEdit1, QStringLiteral("Secret1"));
    QTest::mouseClick(ui.bsSkinButtonOK, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.operatorName(), QStringLiteral(" Admin "));
}

// The wait text exists only while the check runs, so it cannot be read afterwards. The recorder
// catches it as it is painted, and the unreachable server makes the check end in a failure.
void LogonDialogsTest::logonShowsWaitWhileChecking()
{
    TestContext ctx;
    ctx->SystemConnectionString = kUnreachable;
    TFormLogon form(ctx);
    const LogonUi ui(form);
    form.show();
    ui.bsSkinEditUserName->setText(QStringLiteral("Admin"));
    // Installed before the check starts, since paints that happen earlier are lost.
    PaintRecorder recorder(ui.bsSkinLabelStatus, ui.bsSkinEditUserName);
    form.bsSkinButtonOKClick();

    // Setting a label's text only schedules a paint. The dialog must force that paint before the
    // blocking database call, or the text is not recorded and indexOf returns -1. Searching,
    // rather than taking the first entry, allows for earlier paints of the label.
    const int wait = recorder.texts.indexOf(QStringLiteral("Please wait, Logon .."));
    QVERIFY2(wait >= 0, qPrintable(recorder.texts.join(QLatin1Char('|'))));
    // The same index in the parallel list tells whether the name field was locked during that very
    // paint.
    QVERIFY(!recorder.fieldEnabled.at(wait));
    // The database failure's own text ends up in the status label.
    QVERIFY(!ui.bsSkinLabelStatus->text().isEmpty());
    // A failure must replace the wait text, not leave it standing.
    QVERIFY(ui.bsSkinLabelStatus->text() != QStringLiteral("Please wait, Logon .."));
    QVERIFY(ui.bsSkinEditUserName->isEnabled());
}

// The unreachable database serves as a tripwire: if Enter with no name or a click on Cancel
// started a check, the status label would show other text than expected.
void LogonDialogsTest::logonEnterPressesOkAndCancelChecksNothing()
{
    TestContext ctx;
    ctx->SystemConnectionString = kUnreachable;
    {
        TFormLogon form(ctx);
        const LogonUi ui(form);
        form.show();
        // No name was entered, so the message must come from the check made ahead of any database
        // access.
        QTest::keyClick(ui.bsSkinPasswordEdit1, Qt::Key_Return);
        QCOMPARE(ui.bsSkinLabelStatus->text(), QStringLiteral("User Name not provided!"));
    }
    TFormLogon form(ctx);
    const LogonUi ui(form);
    form.show();
    ui.bsSkinEditUserName->setText(QStringLiteral("Admin"));
    // The name is filled in beforehand, so an empty status label cannot be explained by the
    // blank-name check.
    QTest::mouseClick(ui.bsSkinButtonCancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.isVisible());
    QVERIFY(ui.bsSkinLabelStatus->text().isEmpty());
}

// Covers only texts, masking and the operator name, so no database is set up.
void LogonDialogsTest::changePasswordLayout()
{
    TestContext ctx;
    TFormChangePassword form(ctx, QStringLiteral("Admin"));
    const ChangeUi ui(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Change Password"));
    QCOMPARE(form.operatorName(), QStringLiteral("Admin"));
    QCOMPARE(ui.bsSkinStdLabelOld->text(), QStringLiteral("Old Password"));
    QCOMPARE(ui.bsSkinStdLabelNew->text(), QStringLiteral("New Password"));
    QCOMPARE(ui.bsSkinStdLabelNew2->text(), QStringLiteral("Re-Type Password"));
    // All three fields must mask their input, including the retyped one.
    for (QLineEdit* field : {ui.bsSkinPasswordEditOld, ui.bsSkinPasswordEditNew, ui.bsSkinPasswordEditNew2})
        QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.bsSkinButtonOK->text(), QStringLiteral("&OK"));
    QCOMPARE(ui.bsSkinButtonCancel->text(), QStringLiteral("&Cancel"));
}

// Eight cases on two engines give sixteen rows. An empty message marks a row in which Cancel is
// pressed, and changed says whether the stored password must differ afterwards.
void LogonDialogsTest::changePassword_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("changed");
    // Refusals by the logon check appear with "Error: " in front, while the mismatch of the two
    // new passwords has its own text. "N3w pass" against "N3w Pass" shows that the comparison
    // respects case.
    const struct {
        const char* tag;
        const char* name;
        const char* oldPassword;
        const char* newPassword;
        const char* retyped;
        const char* message;
        bool changed;
    } cases[] = {
        {"changed", "Admin", "Secret1", "N3w pass", "N3w pass", "Password Changed.", true},
        {"to empty", "Admin", "Secret1", "", "", "Password Changed.", true},
        {"name with blanks as typed at logon", " Admin ", "Secret1", "N3w", "N3w", "Password Changed.", true},
        {"retyped differs", "Admin", "Secret1", "N3w pass", "N3w Pass", "Password did not match!", false},
        {"wrong old password", "Admin", "secret1", "N3w", "N3w", "Error: Wrong Password!", false},
        {"account without flag", "NoFlag", "Pass0", "N3w", "N3w", "Error: Insufficient Privilege!", false},
        {"unknown account", "Nobody", "x", "N3w", "N3w", "Error: Invalid User Name!", false},
        {"cancelled", "Admin", "Secret1", "N3w", "N3w", "", false},
    };
    for (const char* engine : {"sqlite", "postgresql"})
        for (const auto& c : cases)
            QTest::addRow("%s: %s", engine, c.tag)
                << QString::fromLatin1(engine) << QString::fromLatin1(c.name) << QString::fromLatin1(c.oldPassword)
                << QString::fromLatin1(c.newPassword) << QString::fromLatin1(c.retyped)
                << QString::fromLatin1(c.message) << c.changed;
}

// Each outcome shows its one message; the stored password changes only when
// "Password Changed." was shown, and then the new password logs on.
void LogonDialogsTest::changePassword()
{
    TestContext ctx;
    TV_SYSTEM_DATABASE(dbs, cs);
    QFETCH(QString, operatorName);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, retyped);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    ctx->SystemConnectionString = accounts(cs);
    // The dialog gets the name as typed, but the direct SQL lookup needs the row's own name: "
    // Admin " becomes "Admin".
    const QString account = operatorName.trimmed();
    const QString before = storedPassword(ctx->SystemConnectionString, account);

    // Has to exist before the button is clicked, because it collects the messages the dialog
    // shows.
    ScriptedDialogs dialogs;
    TFormChangePassword form(ctx, operatorName);
    const ChangeUi ui(form);
    form.show();
    ui.bsSkinPasswordEditOld->setText(oldPassword);
    ui.bsSkinPasswordEditNew->setText(newPassword);
    ui.bsSkinPasswordEditNew2->setText(retyped);
    // All fields are filled in even for Cancel, so that row shows that entered passwords are
    // dropped.
    QTest::mouseClick(message.isEmpty() ? ui.bsSkinButtonCancel : ui.bsSkinButtonOK, Qt::LeftButton);

    // Comparing the whole list also catches a second message after the right one.
    QCOMPARE(dialogs.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A cancelled row has no entry, and first() must not be called on an empty list.
    if (!message.isEmpty())
        QCOMPARE(dialogs.asked.first().icon, changed ? MsgIcon::Information : MsgIcon::Error);
    QCOMPARE(form.result(), int(changed ? QDialog::Accepted : QDialog::Rejected));
    // Only a refusal leaves the dialog open. Changed rows give false through !changed, and the
    // cancelled row gives false through its empty message.
    QCOMPARE(form.isVisible(), !changed && !message.isEmpty());
    for (QWidget* w : changeControls(ui))
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));

    const QString after = storedPassword(ctx->SystemConnectionString, account);
    if (!changed) {
        // Text equality is a fair test here because the seeded rows are already in hash form, so
        // checking the old password has no reason to rewrite them.
        QCOMPARE(after, before);
        return;
    }
    QVERIFY(after != before);
    QVERIFY(IsPasswordHash(after));
    QVERIFY(CheckLogon(ctx, account, newPassword).ok);
    // This relies on each changed row having a new password that differs from the old one.
    QCOMPARE(CheckLogon(ctx, account, oldPassword).message, QStringLiteral("Wrong Password!"));
}

// Both triggers are written in SQLite's dialect, and the test uses only that engine. A password
// change on an enciphered row makes two updates, the upgrade during the check and then the new
// password, and the triggers react to different ones.
void LogonDialogsTest::changePasswordStoreFailures_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("message");
    // The account vanishes between the check and the update: here the upgrade
    // of its enciphered password at the check deletes it.
    QTest::newRow("account vanished") << QStringLiteral("CREATE TRIGGER Vanish AFTER UPDATE OF Password ON Users BEGIN "
                                                        "DELETE FROM Users WHERE UserName = NEW.UserName; END")
                                      << QStringLiteral("Unexpected Error: Could not Change Password!");
    // The upgrade passes because OLD.Password is still enciphered then. The second update has a
    // pbkdf2 text on both sides and is aborted. The pattern contains the count 310000, so it must
    // follow PasswordHashIterations if that changes.
    QTest::newRow("update refused") << QStringLiteral(
        "CREATE TRIGGER Locked BEFORE UPDATE OF Password ON Users "
        "WHEN NEW.Password LIKE 'pbkdf2-sha256$310000$%' AND OLD.Password LIKE 'pbkdf2%' BEGIN "
        "SELECT RAISE(ABORT, 'accounts are locked'); END")
                                    << QStringLiteral("Error: accounts are locked");
}

void LogonDialogsTest::changePasswordStoreFailures()
{
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    TestContext ctx;
    QString error;
    const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
    QVERIFY2(!cs.isEmpty(), qPrintable(error));
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // The row is enciphered, not hashed, because only such a row gets the extra update at the
    // check that the triggers depend on.
    QVERIFY(ExecuteSql(cs,
                       QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, 1)"),
                       {QStringLiteral("Admin"), EncipherText(QStringLiteral("Secret1"), ctx->StoredTextKey)}));
    QString result;
    QVERIFY2(ExecuteSql(cs, trigger, {}, nullptr, &result), qPrintable(result));
    // Tells the two rows apart by their message: "Unexpected Error: ..." gives true, "Error:
    // accounts are locked" gives false.
    const bool vanishes = message.startsWith(QStringLiteral("Unexpected"));

    ScriptedDialogs dialogs;
    TFormChangePassword form(ctx, QStringLiteral("Admin"));
    const ChangeUi ui(form);
    form.show();
    ui.bsSkinPasswordEditOld->setText(QStringLiteral("Secret1"));
    ui.bsSkinPasswordEditNew->setText(QStringLiteral("N3w"));
    ui.bsSkinPasswordEditNew2->setText(QStringLiteral("N3w"));
    form.bsSkinButtonOKClick();

    QCOMPARE(dialogs.messageTexts().size(), 1);
    // Only the beginning is compared, so the database layer may add its own words after the
    // trigger's text.
    QVERIFY2(dialogs.messageTexts().first().startsWith(message), qPrintable(dialogs.messageTexts().first()));
    QCOMPARE(dialogs.asked.first().icon, MsgIcon::Error);
    QVERIFY(form.isVisible());
    QVERIFY(ui.bsSkinButtonOK->isEnabled());
    if (vanishes) {
        // An empty table shows that the trigger really fired, so the message came from the
        // vanished row.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Users")), 0);
    } else {
        // The check upgraded the old password; the new one was never stored.
        QVERIFY(CheckLogon(ctx, QStringLiteral("Admin"), QStringLiteral("Secret1")).ok);
        QCOMPARE(CheckLogon(ctx, QStringLiteral("Admin"), QStringLiteral("N3w")).message,
                 QStringLiteral("Wrong Password!"));
    }
}

// Enter moves from field to field and presses OK only in the last one. The final logon shows that
// the keys typed along the way made up the password.
void LogonDialogsTest::changePasswordEnterChain()
{
    TestContext ctx;
    QString error;
    const QString cs = accounts(dbs.systemDatabase(QStringLiteral("sqlite"), &error));
    QVERIFY2(!cs.isEmpty(), qPrintable(error));
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);

    ScriptedDialogs dialogs;
    TFormChangePassword form(ctx, QStringLiteral("Admin"));
    const ChangeUi ui(form);
    form.show();
    // Old text in the next two fields makes the selection visible. Without the selection, typing
    // would add to "typed before" instead of replacing it.
    ui.bsSkinPasswordEditNew->setText(QStringLiteral("typed before"));
    ui.bsSkinPasswordEditNew2->setText(QStringLiteral("typed before"));

    QTest::keyClicks(ui.bsSkinPasswordEditOld, QStringLiteral("Secret1"));
    QTest::keyClick(ui.bsSkinPasswordEditOld, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), ui.bsSkinPasswordEditNew);
    QCOMPARE(ui.bsSkinPasswordEditNew->selectedText(), QStringLiteral("typed before"));
    // No message yet means that this Enter moved the focus and did not press OK as well.
    QVERIFY(dialogs.asked.isEmpty());

    QTest::keyClicks(ui.bsSkinPasswordEditNew, QStringLiteral("Chain1"));
    QTest::keyClick(ui.bsSkinPasswordEditNew, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), ui.bsSkinPasswordEditNew2);
    QCOMPARE(ui.bsSkinPasswordEditNew2->selectedText(), QStringLiteral("typed before"));
    QVERIFY(dialogs.asked.isEmpty());

    QTest::keyClicks(ui.bsSkinPasswordEditNew2, QStringLiteral("Chain1"));
    // Both new fields now hold "Chain1", so OK finds them equal.
    QTest::keyClick(ui.bsSkinPasswordEditNew2, Qt::Key_Return);
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("Password Changed.")});
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(CheckLogon(ctx, QStringLiteral("Admin"), QStringLiteral("Chain1")).ok);
}

// Widgets need a QApplication, which this macro creates. The moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(LogonDialogsTest)
#include "LogonDialogsTest.moc"
