// The administration tool as an operator runs it: creating a system database,
// the stored-text cipher on standard input, and update settings files.
#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "update/UpdateSignature.h"

#include "VaneadminRun.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using namespace tv;
using tv::test::Run;
using tv::test::vaneadmin;

// Starts the built vaneadmin as a separate process, then examines what it left behind with the
// application's own functions: password verification, database reads, the list file reader and the
// update signature check. What the tool writes must therefore be readable on the other side, not
// just reported as done. Each test works in its own temporary folder, so none relies on another.
// Within the database tests the order counts: init-db creates an SQLite file, and later steps
// change passwords that the following checks build on.
class VaneadminTest : public QObject {
    Q_OBJECT
private slots:
    void initDbCreatesSchemaSettingsRowAndOperator();
    void initDbWithoutPasswordCreatesNothing();
    void setPasswordChangesOnlyThatOperator();
    void setPasswordDefaultsToDeskDatabase();
    void connectionFromFileOrEnvironmentStaysOffTheCommandLine();
    void cipherCommandsRoundTripWithKeyFile();
    void remoteDatIsReadableListFile();
    void publishedUpdateVerifiesWithGeneratedKey();
};

void VaneadminTest::initDbCreatesSchemaSettingsRowAndOperator()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Sys.db"));
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + db;
    // The organization and the user both hold an apostrophe, which would end an SQL text early if
    // the values were pasted into a statement.
    const Run run =
        vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("O'Hara Works"),
                   QStringLiteral("--connection"), connection, QStringLiteral("--user"), QStringLiteral("O'Hara"),
                   QStringLiteral("--password-stdin"), QStringLiteral("--no-register")},
                  "s3cret pass\n");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(ReadFirstFieldText(connection, QStringLiteral("SELECT OrganizationName FROM SystemSettings"),
                                QStringLiteral("OrganizationName")),
             QStringLiteral("O'Hara Works"));
    QCOMPARE(CountRows(connection, QStringLiteral("SELECT * FROM SystemSettings")), 1);
    const QString stored = ReadFirstFieldText(connection, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                                              QStringLiteral("Password"), {QStringLiteral("O'Hara")});
    // The plain password must not appear in the stored text. The prefix pins the stored format, so
    // a change of the scheme or of the number after it fails here.
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    QVERIFY2(stored.startsWith(QStringLiteral("pbkdf2-sha256$310000$")), qPrintable(stored));
    // The line break that ends the input is not part of the password. The second check drops the
    // last letter, to show that the whole text counts and not just its beginning.
    QVERIFY(VerifyPassword(QStringLiteral("s3cret pass"), stored));
    QVERIFY(!VerifyPassword(QStringLiteral("s3cret pas"), stored));
    QCOMPARE(ReadFirstFieldText(connection, QStringLiteral("SELECT AdministratorOnTYV FROM Users WHERE UserName=?"),
                                QStringLiteral("AdministratorOnTYV"), {QStringLiteral("O'Hara")}),
             QStringLiteral("1"));

    // A second init-db on a database already set up must fail, even though its arguments and
    // password are complete.
    const Run again = vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("Other"),
                                 QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin"),
                                 QStringLiteral("--no-register")},
                                "x\n");
    QVERIFY(again.exitCode != 0);
}

void VaneadminTest::initDbWithoutPasswordCreatesNothing()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Sys.db"));
    // No input is given, so the helper closes standard input at once and --password-stdin finds
    // nothing to read.
    const Run run = vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("Org"),
                               QStringLiteral("--connection"), QStringLiteral("Provider=SQLite;Data Source=") + db,
                               QStringLiteral("--password-stdin"), QStringLiteral("--no-register")});
    QCOMPARE(run.exitCode, 2);
    // The missing password must be noticed before the database is opened for creation, or an empty
    // file would stay behind.
    QVERIFY(!QFile::exists(db));
}

void VaneadminTest::setPasswordChangesOnlyThatOperator()
{
    QTemporaryDir dir;
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("Sys.db"));
    // No --user is given, so the operator is named Administrator, the name looked up below.
    const Run init = vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("Org"),
                                QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin"),
                                QStringLiteral("--no-register")},
                               "first\n");
    QVERIFY2(init.exitCode == 0, init.err.constData());
    // An account kept in the enciphered form by another tool.
    QVERIFY(ExecuteSql(connection,
                       QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, 0)"),
                       {QStringLiteral("O'Hara"), QStringLiteral("AAAA")}));
    // Reads the database afresh on each call, so the same lambda shows the stored text before and
    // after a run of the tool.
    auto stored = [&connection](const QString& user) {
        return ReadFirstFieldText(connection, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                                  QStringLiteral("Password"), {user});
    };
    // Kept to show later that the other operator's stored password has not changed by a single
    // character.
    const QString admin = stored(QStringLiteral("Administrator"));

    QTemporaryFile passwordFile;
    QVERIFY(passwordFile.open());
    // Only the first line is the password. The semicolon, the space and the apostrophe have to
    // arrive unchanged.
    passwordFile.write("new; pass'word\nsecond line\n");
    // Closing writes the buffered text to disk before the tool reads it; the file itself stays
    // until the object is destroyed.
    passwordFile.close();
    const Run run = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("O'Hara"),
                               QStringLiteral("--connection"), connection, QStringLiteral("--password-file"),
                               passwordFile.fileName()});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The account's earlier text, AAAA, was not in the hashed form. Setting a password replaces it
    // without needing to read it.
    QVERIFY(VerifyPassword(QStringLiteral("new; pass'word"), stored(QStringLiteral("O'Hara"))));
    QCOMPARE(stored(QStringLiteral("Administrator")), admin);
    // A new password must leave the operator's rights alone: the flag was inserted as 0 and is
    // still 0.
    QCOMPARE(ReadFirstFieldText(connection, QStringLiteral("SELECT AdministratorOnTYV FROM Users WHERE UserName=?"),
                                QStringLiteral("AdministratorOnTYV"), {QStringLiteral("O'Hara")}),
             QStringLiteral("0"));

    // An unknown name is status 1 with the name in the message, and the count of 2 shows that no
    // account was created for it.
    const Run unknown = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("Nobody"),
                                   QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin")},
                                  "x\n");
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY(unknown.err.contains("Nobody"));
    QCOMPARE(CountRows(connection, QStringLiteral("SELECT * FROM Users")), 2);

    // A missing --user and an empty password are both wrong usage, status 2, unlike the unknown
    // name above.
    const Run noUser = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--connection"), connection,
                                  QStringLiteral("--password-stdin")},
                                 "x\n");
    QCOMPARE(noUser.exitCode, 2);
    const Run noPassword =
        vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("Administrator"),
                   QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin")});
    QCOMPARE(noPassword.exitCode, 2);
    // Still the text read before the first change, so none of the refused runs has touched this
    // account.
    QCOMPARE(stored(QStringLiteral("Administrator")), admin);

    // The operator's name in another letter case names the same operator.
    const Run otherCase =
        vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("ADMINISTRATOR"),
                   QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin")},
                  "upper case\n");
    QVERIFY2(otherCase.exitCode == 0, otherCase.err.constData());
    // Looked up under the original spelling, so the existing row was changed and kept its name.
    // The count of 2 below rules out a second account named ADMINISTRATOR.
    QVERIFY(VerifyPassword(QStringLiteral("upper case"), stored(QStringLiteral("Administrator"))));
    QVERIFY(VerifyPassword(QStringLiteral("new; pass'word"), stored(QStringLiteral("O'Hara"))));
    QCOMPARE(CountRows(connection, QStringLiteral("SELECT * FROM Users")), 2);
}

// Without --connection, the database registered in the settings file next to
// the tool (enciphered), else the default file, which may not exist.
void VaneadminTest::setPasswordDefaultsToDeskDatabase()
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("vaneadmin"));
    // The tool looks for its settings file beside itself, so it runs from a copy: the test can
    // then write and remove that file without touching the program folder. The copy keeps the
    // permissions and can be executed.
    QVERIFY(QFile::copy(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin"), tool));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Data")));
    // The name differs from the default Vanedesk.db, so the later change can only get here through
    // the registered connection.
    const QString connection =
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("Elsewhere.db"));
    // Without --no-register, init-db writes vanedesk.ini beside the tool. The last argument makes
    // the helper start the copy.
    const Run init = vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("Org"),
                                QStringLiteral("--connection"), connection, QStringLiteral("--password-stdin")},
                               "first\n", tool);
    QVERIFY2(init.exitCode == 0, init.err.constData());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vanedesk.ini"))));

    // No connection is given in any form on the command line: the tool has to find Elsewhere.db
    // through vanedesk.ini.
    const Run run = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"),
                               QStringLiteral("Administrator"), QStringLiteral("--password-stdin")},
                              "second\n", tool);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(VerifyPassword(QStringLiteral("second"),
                           ReadFirstFieldText(connection, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                                              QStringLiteral("Password"), {QStringLiteral("Administrator")})));

    // With the settings file gone only the default database is left. It does not exist in this
    // folder, so the run ends with status 1 and names the file.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("vanedesk.ini"))));
    const Run fallback = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"),
                                    QStringLiteral("Administrator"), QStringLiteral("--password-stdin")},
                                   "third\n", tool);
    QCOMPARE(fallback.exitCode, 1);
    QVERIFY2(fallback.err.contains("Vanedesk.db"), fallback.err.constData());
}

// A connection string with a password comes from a file or the environment,
// so that no other user sees it in the process list.
void VaneadminTest::connectionFromFileOrEnvironmentStaysOffTheCommandLine()
{
    QTemporaryDir dir;
    // A distinctive text, so a plain search of the command line's bytes is enough to find it.
    const QByteArray secret = "Pa55-not-for-ps";
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("Sys.db"))
                               + QStringLiteral(";Password=") + QString::fromLatin1(secret);
    const QString file = dir.filePath(QStringLiteral("connection"));
    {
        // The inner block closes the file before the tool reads it. Its second line must be
        // ignored, or it would become part of the connection string.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(connection.toUtf8() + "\nsecond line is not read\n");
    }
    const Run init = vaneadmin({QStringLiteral("init-db"), QStringLiteral("--organization"), QStringLiteral("Org"),
                                QStringLiteral("--connection-file"), file, QStringLiteral("--password-stdin"),
                                QStringLiteral("--no-register")},
                               "first\n");
    QVERIFY2(init.exitCode == 0, init.err.constData());

    // set-password opens the database, then waits for the password on its input:
    // meanwhile its command line is what every user of the machine can read.
    QProcess process;
    // Started directly, because the helper closes the input and waits for the end. Here the
    // process has to stay alive, waiting for its password, while its command line is read.
    process.start(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin"),
                  {QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("Administrator"),
                   QStringLiteral("--connection-file"), file, QStringLiteral("--password-stdin")});
    // The process ID used in the next step is only valid once the process has started.
    QVERIFY(process.waitForStarted(10000));
    // Linux gives a process's arguments in this file, separated by zero bytes.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray shown = cmdline.readAll();
    // Guards the next check: an empty read, or that of another process, would hold no secret
    // either and prove nothing.
    QVERIFY(shown.contains("set-password"));
    QVERIFY(!shown.contains(secret));
    // Only now does the tool get its password. Closing the channel marks the end of the input, and
    // the run can finish.
    process.write("second\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // Reads through the same connection string the tool was given, again on each call.
    auto stored = [&connection] {
        return ReadFirstFieldText(connection, QStringLiteral("SELECT Password FROM Users WHERE UserName=?"),
                                  QStringLiteral("Password"), {QStringLiteral("Administrator")});
    };
    QVERIFY(VerifyPassword(QStringLiteral("second"), stored()));

    // The environment names it as well; the command line wins over both.
    QProcess fromEnvironment;
    // Starts from the current environment, because setProcessEnvironment replaces the whole set
    // and the tool would otherwise lose the variables it inherits.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TV_CONNECTION"), connection);
    fromEnvironment.setProcessEnvironment(environment);
    // Neither --connection nor --connection-file is given, so TV_CONNECTION has to supply the
    // database.
    fromEnvironment.start(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin"),
                          {QStringLiteral("set-password"), QStringLiteral("--user"), QStringLiteral("Administrator"),
                           QStringLiteral("--password-stdin")});
    // QProcess buffers what is written, so there is no need to wait for the start first.
    fromEnvironment.write("third\n");
    fromEnvironment.closeWriteChannel();
    QVERIFY(fromEnvironment.waitForFinished(30000));
    QVERIFY2(fromEnvironment.exitCode() == 0, fromEnvironment.readAllStandardError().constData());
    QVERIFY(VerifyPassword(QStringLiteral("third"), stored()));

    // A connection file that cannot be read is wrong usage, status 2, with the file named. The
    // password set in the step before must still hold afterwards.
    const Run missing = vaneadmin({QStringLiteral("set-password"), QStringLiteral("--user"),
                                   QStringLiteral("Administrator"), QStringLiteral("--connection-file"),
                                   dir.filePath(QStringLiteral("absent")), QStringLiteral("--password-stdin")},
                                  "x\n");
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("absent"), missing.err.constData());
    QVERIFY(VerifyPassword(QStringLiteral("third"), stored()));
}

void VaneadminTest::cipherCommandsRoundTripWithKeyFile()
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("other.key"));
    QFile key(keyFile);
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("Suffix=AnotherSuffix1\n"); // only the suffix differs from the built-in values
    // Closed at once, so that the key is on disk when the tool opens the file.
    key.close();

    // Each input line is enciphered on its own: three lines in, the empty one included, give three
    // lines out.
    const Run enciphered =
        vaneadmin({QStringLiteral("encipher"), QStringLiteral("--key-file"), keyFile}, "alpha\n\nbeta gamma\n");
    QCOMPARE(enciphered.exitCode, 0);
    const QList<QByteArray> lines = enciphered.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    // The empty line does not stay empty. Its 44 characters are 11 Base64 groups of four, that is
    // 31 to 33 bytes.
    QCOMPARE(lines.at(1).size(), 44);

    // The output goes back in as it came, and the result must match the first input byte for byte,
    // with the empty line still in the middle.
    const Run deciphered =
        vaneadmin({QStringLiteral("decipher"), QStringLiteral("--key-file"), keyFile}, enciphered.out);
    QCOMPARE(deciphered.exitCode, 0);
    QCOMPARE(deciphered.out, QByteArray("alpha\n\nbeta gamma\n"));

    // The blanks and the exclamation mark are outside the Base64 alphabet, so the line is refused
    // with status 1 before there is anything to decipher.
    const Run broken = vaneadmin({QStringLiteral("decipher")}, "not base64!\n");
    QCOMPARE(broken.exitCode, 1);
    QVERIFY(broken.err.contains("Invalid Base64 Character"));
}

void VaneadminTest::remoteDatIsReadableListFile()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("remote.dat"));
    // The input mixes a comment, an empty line, blanks around an equals sign and a semicolon in a
    // value. The first two are dropped; the rest is kept as typed, so "UserName = updates" keeps
    // its blanks.
    const Run run = vaneadmin({QStringLiteral("remote-dat"), QStringLiteral("--output"), output},
                              "# update server\nHost=ftp.example.test\n\nUserName = updates\nPassword=p;w\n");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QStringList lines;
    // The key is built from the folder the tool was started from, so the tool and the reader must
    // arrive at the same key independently.
    const ListFileResult result =
        DecipherListFile(output, BuildStoredTextKey(qEnvironmentVariable("TV_PROGRAM_DIR") + QLatin1Char('/')), lines);
    QVERIFY(result.ok);
    QCOMPARE(lines, QStringList({QStringLiteral("Host=ftp.example.test"), QStringLiteral("UserName = updates"),
                                 QStringLiteral("Password=p;w")}));
}

void VaneadminTest::publishedUpdateVerifiesWithGeneratedKey()
{
    QTemporaryDir dir;
    const QString privateKey = dir.filePath(QStringLiteral("update-private.pem"));
    const QString publicKey = dir.filePath(QStringLiteral("update-public.pem"));
    // The private key's path comes first, the public one's second; publishing takes the first and
    // the check below the second.
    QCOMPARE(vaneadmin({QStringLiteral("keygen-update"), privateKey, publicKey}).exitCode, 0);

    const QString archive = dir.filePath(QStringLiteral("build.zip"));
    QFile zip(archive);
    QVERIFY(zip.open(QIODevice::WriteOnly));
    // A ZIP file without entries is just its end record: 4 signature bytes and 18 zero bytes. That
    // makes 22, the size passed to the signature check below.
    zip.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')); // an empty archive
    zip.close();
    // Only a path: nothing creates this folder here, so publish-update has to.
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run run = vaneadmin({QStringLiteral("publish-update"), archive, privateKey, out, QStringLiteral("2.0.0.0"),
                               QStringLiteral("What is new"), QStringLiteral("https://example.test/download")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The check gets the public key, the version and the size of 22 from this test and not from
    // the published files, so a differing value cannot confirm itself.
    QVERIFY(VerifyUpdateSignature(out + QStringLiteral("/updates.zip"), out + QStringLiteral("/updates.zip.sig"),
                                  publicKey, QStringLiteral("2.0.0.0"), 22)
                .ok);
    QFile latest(out + QStringLiteral("/latest.txt"));
    QVERIFY(latest.open(QIODevice::ReadOnly));
    // The version has to open the first line of latest.txt; what follows it on that line is left
    // open.
    QVERIFY(latest.readLine().startsWith("2.0.0.0"));

    // An archive alone, without key, folder or version, is wrong usage.
    QCOMPARE(vaneadmin({QStringLiteral("publish-update"), archive}).exitCode, 2);
}

QTEST_GUILESS_MAIN(VaneadminTest)
#include "VaneadminTest.moc"
