// Operator logon against the Users table on both engines: the order of the
// checks and their messages, older enciphered passwords and their upgrade, and
// the stored hash form itself.

#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/DatabaseHelpers.h"
#include "db/OperatorLogon.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"

#include "TestContext.h"
#include "TestDatabases.h"

#include <QMap>
#include <QRegularExpression>
#include <QtTest>

using namespace tv;
using tv::test::TestContext;
using tv::test::TestDatabases;

namespace {

// Low iteration count for seeded rows; verification reads the count from the row.
constexpr int kSeedIterations = 1000;

// Nothing normally listens on port 1, so connecting fails. The string carries a password of its
// own, which lets databaseFailureGivesItsText check that error texts do not repeat it.
const QString kUnreachable =
    QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=admin;Password=Secret;Timeout=2");

// Stores the password text exactly as given, so a test can seed a hash, an enciphered text or a
// malformed one. The flag is a QVariant because it may also be NULL.
bool addAccount(const QString& cs, const QString& name, const QString& storedPassword, const QVariant& flag)
{
    return ExecuteSql(cs, QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, ?)"),
                      {name, storedPassword, flag});
}

// Returns the stored text itself, which lets a test tell an untouched row from one rehashed with
// the same password.
QString storedPassword(const QString& cs, const QString& name)
{
    return ReadFirstFieldText(cs, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                              QStringLiteral("Password"), {name});
}

// A null variant that still has the type int. Bound to a parameter it becomes SQL NULL, which is a
// different case from the flag 0.
const QVariant kNullFlag = QVariant(QMetaType::fromType<int>());

} // namespace

// Two tests, emptyNameNeverTouchesDatabase and databaseFailureGivesItsText, work on the shared ctx
// and set its connection string first. The others that need a context create a local one, which
// hides the member.
class OperatorLogonTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    TestDatabases dbs;
    QMap<QString, QString> seeded; // engine -> database with the accounts below

    // One database per engine holding every account the check table needs.
    QString seededDatabase(const QString& engine)
    {
        // The check table has many rows per engine, so its database is built once and reused. That
        // works only because the checks leave hash-form rows as they are, which checksInOrder
        // verifies.
        if (seeded.contains(engine))
            return seeded.value(engine);
        QString error;
        const QString cs = dbs.systemDatabase(engine, &error);
        // A failure is reported but not remembered, so the next row tries again.
        if (cs.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return cs;
        }
        // The flags cover 1, 0, NULL and 2, and only 1 may log on. The names and passwords include
        // quotes and non-ASCII letters, hence the conversion from UTF-8 below.
        const struct {
            const char* name;
            const char* password;
            QVariant flag;
        } accounts[] = {
            {"Admin", "Secret1", 1},     {"NoFlag", "Pass0", 0}, {"NullFlag", "PassN", kNullFlag}, {"TwoFlag", "x", 2},
            {"O'Hara", "qu'ote; --", 1}, {"Empty", "", 1},       {"Ünïcode", "pässwörd", 1},
        };
        for (const auto& a : accounts)
            if (!addAccount(cs, QString::fromUtf8(a.name), HashPassword(QString::fromUtf8(a.password), kSeedIterations),
                            a.flag))
                return QString();
        // Entered only after every account is in, so a half-filled database is not handed out
        // again.
        seeded.insert(engine, cs);
        return cs;
    }

private slots:
    void initTestCase() { dbs.start(); }

    void checksInOrder_data();
    void checksInOrder();
    void emptyNameNeverTouchesDatabase();
    void databaseFailureGivesItsText_data();
    void databaseFailureGivesItsText();
    void enciphered_data() { TestDatabases::addEngineRows(); }
    void enciphered();
    void storePassword_data() { TestDatabases::addEngineRows(); }
    void storePassword();
    void namesInAnyCaseAndTheFirstOfAName_data() { TestDatabases::addEngineRows(); }
    void namesInAnyCaseAndTheFirstOfAName();

    void hashForm();
    void hashMatchesPublishedVector();
    void malformedStoredText_data();
    void malformedStoredText();
};

// Sixteen cases on two engines give thirty-two rows. "OK" in the message column stands for a
// successful logon.
void OperatorLogonTest::checksInOrder_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // Pairs of rows fix the order of the checks: name, password, then flag. NoFlag with "wrong"
    // gives "Wrong Password!" and with "Pass0" gives "Insufficient Privilege!". Letter case is
    // ignored in names but counts in passwords, and "Secret1 " with its trailing blank is a
    // different password.
    const struct {
        const char* tag;
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {"admin", "Admin", "Secret1", "OK"},
        {"password case", "Admin", "secret1", "Wrong Password!"},
        {"password not trimmed", "Admin", "Secret1 ", "Wrong Password!"},
        {"name case", "admin", "Secret1", "OK"},
        {"name case, non-ASCII", "üNÏCODE", "pässwörd", "OK"},
        {"no such name", "Nobody", "Secret1", "Invalid User Name!"},
        {"injection in name", "x' OR '1'='1", "Secret1", "Invalid User Name!"},
        {"flag 0, wrong password", "NoFlag", "wrong", "Wrong Password!"},
        {"flag 0, right password", "NoFlag", "Pass0", "Insufficient Privilege!"},
        {"flag null, wrong password", "NullFlag", "wrong", "Wrong Password!"},
        {"flag null, right password", "NullFlag", "PassN", "Insufficient Privilege!"},
        {"flag 2", "TwoFlag", "x", "Insufficient Privilege!"},
        {"quote in name and password", "O'Hara", "qu'ote; --", "OK"},
        {"empty password", "Empty", "", "OK"},
        {"blank is not empty", "Empty", " ", "Wrong Password!"},
        {"non-ASCII", "Ünïcode", "pässwörd", "OK"},
    };
    // Names and passwords go through fromUtf8 because some contain umlauts; reading them as
    // Latin-1 would split each such letter in two.
    for (const char* engine : {"sqlite", "postgresql"})
        for (const auto& c : cases)
            QTest::addRow("%s: %s", engine, c.tag) << QString::fromLatin1(engine) << QString::fromUtf8(c.name)
                                                   << QString::fromUtf8(c.password) << QString::fromLatin1(c.message);
}

void OperatorLogonTest::checksInOrder()
{
    QFETCH(QString, engine);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Comes before the seeding, so an engine that is not available counts as skipped and not as
    // failed.
    if (engine == QLatin1String("postgresql") && !dbs.postgresAvailable())
        QSKIP(qPrintable(dbs.postgresSkipReason()));
    TestContext ctx;
    ctx->SystemConnectionString = seededDatabase(engine);
    QVERIFY(!ctx->SystemConnectionString.isEmpty());
    const QString before = storedPassword(ctx->SystemConnectionString, name);

    const LogonResult result = CheckLogon(ctx, name, password);
    QCOMPARE(result.message, message);
    // The flag and the text must agree: ok is true exactly when the message is "OK".
    QCOMPARE(result.ok, message == QLatin1String("OK"));
    QCOMPARE(storedPassword(ctx->SystemConnectionString, name), before); // a hash-form row is never rewritten
}

// With an unreachable server any database access would put a connection error in place of the
// expected message, so the name check must come first.
void OperatorLogonTest::emptyNameNeverTouchesDatabase()
{
    ctx->SystemConnectionString = kUnreachable;
    const LogonResult result = CheckLogon(ctx, QString(), QStringLiteral("anything"));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("User Name not provided!"));
}

void OperatorLogonTest::databaseFailureGivesItsText_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("expectedPart");
    // Every text contains the empty string, so this row leaves the wording of the driver's error
    // open.
    QTest::newRow("server unreachable") << kUnreachable << QString();
    QString error;
    // The connection works here but the query fails, and the error has to name the table.
    const QString empty = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
    QTest::newRow("no Users table") << empty << QStringLiteral("Users");
}

void OperatorLogonTest::databaseFailureGivesItsText()
{
    QFETCH(QString, connection);
    QFETCH(QString, expectedPart);
    // Stops the row if the empty database could not be created, which would otherwise look like a
    // different failure.
    QVERIFY(!connection.isEmpty());
    ctx->SystemConnectionString = connection;
    const LogonResult result = CheckLogon(ctx, QStringLiteral("Admin"), QStringLiteral("Secret1"));
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    // A technical failure must not be mistaken for a verdict on the account, so none of the
    // regular results may appear.
    for (const char* known : {"OK", "Invalid User Name!", "Wrong Password!", "Insufficient Privilege!"})
        QVERIFY2(result.message != QLatin1String(known), qPrintable(result.message));
    QVERIFY2(result.message.contains(expectedPart), qPrintable(result.message));
    // "Secret" is part of the typed "Secret1" and is also the password in kUnreachable, so one
    // search covers both.
    QVERIFY(!result.message.contains(QStringLiteral("Secret")));
}

// A row still holding the enciphered form logs on, and only a successful
// logon turns it into the hash form, which then keeps working.
void OperatorLogonTest::enciphered()
{
    TestContext ctx;
    TV_SYSTEM_DATABASE(dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // Copied now because the context's own key is cleared further down.
    const QString key = ctx->StoredTextKey;
    const QString legacy = EncipherText(QStringLiteral("Old pass"), key);
    const QString legacyNoFlag = EncipherText(QStringLiteral("Pass0"), key);
    QVERIFY(addAccount(cs, QStringLiteral("Legacy"), legacy, 1));
    QVERIFY(addAccount(cs, QStringLiteral("LegacyNoFlag"), legacyNoFlag, 0));
    // Makes sure the seed takes the older path; otherwise the upgrade checks below would prove
    // nothing.
    QVERIFY(!IsPasswordHash(legacy));

    // The password differs only in the case of its first letter. After this refusal the row must
    // still hold the same enciphered text.
    QCOMPARE(CheckLogon(ctx, QStringLiteral("Legacy"), QStringLiteral("old pass")).message,
             QStringLiteral("Wrong Password!"));
    QCOMPARE(storedPassword(ctx->SystemConnectionString, QStringLiteral("Legacy")), legacy);
    // The password is right but the flag is 0. The unchanged row afterwards shows that the upgrade
    // waits for the whole logon, not just for the password.
    QCOMPARE(CheckLogon(ctx, QStringLiteral("LegacyNoFlag"), QStringLiteral("Pass0")).message,
             QStringLiteral("Insufficient Privilege!"));
    QCOMPARE(storedPassword(ctx->SystemConnectionString, QStringLiteral("LegacyNoFlag")), legacyNoFlag);

    // Without the start-up copy of the key, the key is built from the program folder.
    ctx->StoredTextKey.clear();
    // Success here requires that the rebuilt key equals the one the row was enciphered with.
    const LogonResult first = CheckLogon(ctx, QStringLiteral("Legacy"), QStringLiteral("Old pass"));
    QCOMPARE(first.message, QStringLiteral("OK"));
    QVERIFY(first.ok);

    const QString upgraded = storedPassword(ctx->SystemConnectionString, QStringLiteral("Legacy"));
    QVERIFY2(IsPasswordHash(upgraded), qPrintable(upgraded));
    // With PasswordHashIterations at 310000 the prefix is "pbkdf2-sha256$310000$", so an upgrade
    // uses the full count and not the low seed count.
    QVERIFY(upgraded.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(PasswordHashIterations)));
    QVERIFY(VerifyPassword(QStringLiteral("Old pass"), upgraded));
    QVERIFY(!upgraded.contains(QStringLiteral("Old pass")));

    // This second logon is checked against the hash, since the enciphered text is gone.
    QVERIFY(CheckLogon(ctx, QStringLiteral("Legacy"), QStringLiteral("Old pass")).ok);
    QCOMPARE(CheckLogon(ctx, QStringLiteral("Legacy"), QStringLiteral("Old pas")).message,
             QStringLiteral("Wrong Password!"));
    // Neither the good nor the bad logon may hash the row again; a new salt would change the text.
    QCOMPARE(storedPassword(ctx->SystemConnectionString, QStringLiteral("Legacy")), upgraded);
}

// Goes through the three outcomes of StoreOperatorPassword: stored, no such account and database
// failure. The unreachable connection comes last because it replaces the working one.
void OperatorLogonTest::storePassword()
{
    TestContext ctx;
    TV_SYSTEM_DATABASE(dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // Starts from an enciphered row, so storing must also replace the older form with a hash.
    QVERIFY(addAccount(cs, QStringLiteral("O'Hara"), EncipherText(QStringLiteral("old"), ctx->StoredTextKey), 1));
    QVERIFY(addAccount(cs, QStringLiteral("Other"), HashPassword(QStringLiteral("other"), kSeedIterations), 1));
    // Kept to show that the update touches only the named account.
    const QString other = storedPassword(ctx->SystemConnectionString, QStringLiteral("Other"));

    PasswordStoreResult result = StoreOperatorPassword(ctx, QStringLiteral("O'Hara"), QStringLiteral("n3w"));
    QCOMPARE(result.status, PasswordStoreResult::Stored);
    QVERIFY(
        VerifyPassword(QStringLiteral("n3w"), storedPassword(ctx->SystemConnectionString, QStringLiteral("O'Hara"))));
    QCOMPARE(CheckLogon(ctx, QStringLiteral("O'Hara"), QStringLiteral("old")).message,
             QStringLiteral("Wrong Password!"));
    QVERIFY(CheckLogon(ctx, QStringLiteral("O'Hara"), QStringLiteral("n3w")).ok);
    QCOMPARE(storedPassword(ctx->SystemConnectionString, QStringLiteral("Other")), other);

    // An update that finds no row must be told apart from one that fails, because only the latter
    // is checked for an error text.
    result = StoreOperatorPassword(ctx, QStringLiteral("Nobody"), QStringLiteral("x"));
    QCOMPARE(result.status, PasswordStoreResult::NoSuchAccount);

    ctx->SystemConnectionString = kUnreachable;
    result = StoreOperatorPassword(ctx, QStringLiteral("O'Hara"), QStringLiteral("x"));
    QCOMPARE(result.status, PasswordStoreResult::Failed);
    QVERIFY(!result.errorText.isEmpty());
}

// An operator types his name in any letter case; of several rows of one name
// the first is the account, for the logon and for the password change alike.
void OperatorLogonTest::namesInAnyCaseAndTheFirstOfAName()
{
    TestContext ctx;
    TV_SYSTEM_DATABASE(dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // Each call draws a new salt, so even equal passwords would give different stored texts.
    auto hash = [](const char* password) { return HashPassword(QString::fromLatin1(password), kSeedIterations); };
    QVERIFY(addAccount(cs, QStringLiteral("Administrator"), hash("first"), 1));
    QVERIFY(addAccount(cs, QStringLiteral("Twin"), hash("twin one"), 1));
    // The same name again with another password. The row added before it is the one that has to
    // count as the account.
    QVERIFY(addAccount(cs, QStringLiteral("Twin"), hash("twin two"), 1));
    QVERIFY(addAccount(cs, QStringLiteral("Ölaf"), hash("o"), 1));
    // How many rows of that exact name take the password.
    auto rowsWithPassword = [&cs](const QString& name, const QString& password) {
        // Counts in code because salted hashes cannot be compared in SQL; each row has to be
        // verified on its own. The query goes by the exact stored name, so it does not lean on the
        // matching under test.
        SqlSession session(cs);
        SqlResult rows = session.exec(QStringLiteral("SELECT Password FROM Users WHERE UserName=?"), {name});
        int count = 0;
        while (rows.next())
            count += VerifyPassword(password, rows.text(QStringLiteral("Password"))) ? 1 : 0;
        return count;
    };

    for (const char* typed : {"administrator", "ADMINISTRATOR", "aDmInIsTrAtOr"})
        QCOMPARE(CheckLogon(ctx, QString::fromLatin1(typed), QStringLiteral("first")).message, QStringLiteral("OK"));
    // SQLite's built-in case folding covers only ASCII letters, so "öLAF" finds "Ölaf" only if the
    // logon folds case in some other way.
    QCOMPARE(CheckLogon(ctx, QStringLiteral("öLAF"), QStringLiteral("o")).message, QStringLiteral("OK"));
    // One letter short must not match, so ignoring case does not turn into a prefix search.
    QCOMPARE(CheckLogon(ctx, QStringLiteral("Administrato"), QStringLiteral("first")).message,
             QStringLiteral("Invalid User Name!"));
    QCOMPARE(CheckLogon(ctx, QStringLiteral("twin"), QStringLiteral("twin one")).message, QStringLiteral("OK"));
    // The password fits the second Twin row, yet it is refused: the logon does not go on to later
    // rows of that name.
    QCOMPARE(CheckLogon(ctx, QStringLiteral("Twin"), QStringLiteral("twin two")).message,
             QStringLiteral("Wrong Password!"));

    // The name is typed in capitals, but the row stored as "Administrator" must receive the
    // password, as the count below confirms.
    QCOMPARE(StoreOperatorPassword(ctx, QStringLiteral("ADMINISTRATOR"), QStringLiteral("second")).status,
             PasswordStoreResult::Stored);
    QCOMPARE(rowsWithPassword(QStringLiteral("Administrator"), QStringLiteral("second")), 1);
    QVERIFY(CheckLogon(ctx, QStringLiteral("Administrator"), QStringLiteral("second")).ok);

    QCOMPARE(StoreOperatorPassword(ctx, QStringLiteral("twin"), QStringLiteral("n3w")).status,
             PasswordStoreResult::Stored);
    QCOMPARE(rowsWithPassword(QStringLiteral("Twin"), QStringLiteral("n3w")), 1);
    // Together with the count before it this accounts for both rows: one took "n3w" and the other
    // kept "twin two". An update by name alone would have changed both.
    QCOMPARE(rowsWithPassword(QStringLiteral("Twin"), QStringLiteral("twin two")), 1);
    QVERIFY(CheckLogon(ctx, QStringLiteral("Twin"), QStringLiteral("n3w")).ok);
}

void OperatorLogonTest::hashForm()
{
    const QString stored = HashPassword(QStringLiteral("pw"));
    // The lengths follow from Base64: a 16-byte salt gives 22 characters and "==", and a 32-byte
    // SHA-256 result gives 43 characters and "=".
    static const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$310000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));
    QVERIFY2(form.match(stored).hasMatch(), qPrintable(stored));
    // Fixes the number itself, since the pattern above and a trigger in the dialog tests spell it
    // out.
    QCOMPARE(PasswordHashIterations, 310000);
    QVERIFY(IsPasswordHash(stored));
    QVERIFY(VerifyPassword(QStringLiteral("pw"), stored));
    QVERIFY(!VerifyPassword(QStringLiteral("pW"), stored));
    QVERIFY(!VerifyPassword(QString(), stored));

    // A fresh salt every time: the same password never gives the same text.
    const QString again = HashPassword(QStringLiteral("pw"), kSeedIterations);
    QVERIFY(again != HashPassword(QStringLiteral("pw"), kSeedIterations));
    // The count given by the caller goes into the text, which is how verification can later repeat
    // the same work.
    QVERIFY(again.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));

    // An empty password is a valid input and gets a real hash, so the account "Empty" can log on.
    QVERIFY(VerifyPassword(QString(), HashPassword(QString(), kSeedIterations)));
    // The logon tells the two stored forms apart by this test, so enciphered text must not pass as
    // a hash.
    QVERIFY(!IsPasswordHash(EncipherText(QStringLiteral("pw"), BuildStoredTextKey(BuiltInKeySource()))));
    QVERIFY(!IsPasswordHash(QString()));
}

// PBKDF2-HMAC-SHA256, password "password", salt "salt", 4096 iterations: the
// published test vector, so the stored form can be checked by other tools.
void OperatorLogonTest::hashMatchesPublishedVector()
{
    // Built by hand, not with HashPassword, which would pick a random salt. Verification has to
    // read the count 4096 and the Base64 of "salt" from the text to arrive at this result.
    const QString stored =
        QStringLiteral("pbkdf2-sha256$4096$") + QString::fromLatin1(QByteArray("salt").toBase64()) + QLatin1Char('$')
        + QString::fromLatin1(
            QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a").toBase64());
    QVERIFY(VerifyPassword(QStringLiteral("password"), stored));
    // Only the last letter differs, so the check depends on the full password.
    QVERIFY(!VerifyPassword(QStringLiteral("passwore"), stored));
}

// Each row spoils one aspect of a hash that is known to be good, so a refusal can be traced to
// that aspect.
void OperatorLogonTest::malformedStoredText_data()
{
    QTest::addColumn<QString>("stored");
    const QString good = HashPassword(QStringLiteral("pw"), kSeedIterations);
    QVERIFY(VerifyPassword(QStringLiteral("pw"), good));
    // Splitting at the dollar sign gives four parts: scheme, iteration count, salt and hash, at
    // indexes 0 to 3.
    const QStringList p = good.split(QLatin1Char('$'));
    // Works on a copy of the parts, so each row starts again from the good text.
    auto with = [&p](int index, const QString& value) {
        QStringList parts = p;
        parts[index] = value;
        return parts.join(QLatin1Char('$'));
    };
    QString flipped = p.at(3);
    // The replacement is chosen so that it differs from the current character: "A" becomes "B",
    // anything else becomes "A". An early position matters, because the last character before the
    // padding also holds unused bits.
    flipped[5] = flipped.at(5) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    QTest::newRow("empty") << QString();
    QTest::newRow("scheme only") << QStringLiteral("pbkdf2-sha256$");
    QTest::newRow("other scheme") << with(0, QStringLiteral("pbkdf2-sha1"));
    QTest::newRow("missing field") << QStringList(p.mid(0, 3)).join(QLatin1Char('$'));
    QTest::newRow("extra field") << good + QStringLiteral("$x");
    QTest::newRow("iterations 0") << with(1, QStringLiteral("0"));
    QTest::newRow("iterations negative") << with(1, QStringLiteral("-1000"));
    // This is the same number as in the good text, yet the sign makes it a different spelling that
    // must be refused.
    QTest::newRow("iterations signed") << with(1, QStringLiteral("+1000"));
    QTest::newRow("iterations text") << with(1, QStringLiteral("many"));
    // Far above 2147483647, the largest 32-bit int, so the conversion must not wrap round to a
    // usable count.
    QTest::newRow("iterations huge") << with(1, QStringLiteral("99999999999"));
    // One above the limit, the smallest count that must be refused for its size.
    QTest::newRow("iterations above limit") << with(1, QString::number(PasswordHashMaxIterations + 1));
    // Well formed, but 1001 rounds give another result than the 1000 behind the stored hash.
    QTest::newRow("iterations changed") << with(1, QStringLiteral("1001"));
    QTest::newRow("salt empty") << with(2, QString());
    QTest::newRow("salt not base64") << with(2, QStringLiteral("!!!!"));
    // Sixteen bytes is the proper salt length, so this row fails on the computed hash and not on
    // the form.
    QTest::newRow("salt changed") << with(2, QString::fromLatin1(QByteArray(16, 'x').toBase64()));
    QTest::newRow("hash empty") << with(3, QString());
    // Forty of the 44 characters still decode cleanly, to 30 bytes. Comparing only the bytes
    // present would accept them, so the length has to count.
    QTest::newRow("hash truncated") << with(3, p.at(3).left(40));
    QTest::newRow("hash one character changed") << with(3, flipped);
    QTest::newRow("hash too long") << with(3, QString::fromLatin1(QByteArray(40, 'y').toBase64()));
    // The prefix "pbkdf2-sha256$1000$" is 19 characters long, so position 30 lies inside the salt.
    // A lenient Base64 decoder skips a line break and would recover the same salt.
    QTest::newRow("line break") << good.left(30) + QLatin1Char('\n') + good.mid(30);
    QTest::newRow("trailing blank") << good + QLatin1Char(' ');
    QTest::newRow("non-Latin") << with(2, QStringLiteral("ÄÖÜ="));
}

void OperatorLogonTest::malformedStoredText()
{
    QFETCH(QString, stored);
    // "pw" is the password behind the good hash, so only the damage to the text can cause the
    // refusal.
    QVERIFY(!VerifyPassword(QStringLiteral("pw"), stored));

    // Through the logon as well: a wrong password, never an error or a crash.
    TestContext ctx;
    QString error;
    const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
    QVERIFY2(!cs.isEmpty(), qPrintable(error));
    // The damaged text goes into the table unchanged, with flag 1, so the flag cannot be the
    // reason for the refusal.
    QVERIFY(addAccount(cs, QStringLiteral("Admin"), stored, 1));
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const LogonResult result = CheckLogon(ctx, QStringLiteral("Admin"), QStringLiteral("pw"));
    QVERIFY(!result.ok);
    // The operator gets the same message as for a mistyped password, whatever is wrong with the
    // stored text.
    QCOMPARE(result.message, QStringLiteral("Wrong Password!"));
}

// No widgets are used here, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(OperatorLogonTest)
#include "OperatorLogonTest.moc"
