/*
 * Writes System/remote.dat into a temporary program folder and reads it back with
 * ReadUpdateSettings, covering lenient parsing, absent names, an absent file and damaged bytes.
 * The tests share one folder and one key; each test that needs the file overwrites it first, so
 * none relies on what another left behind.
 */
#include "crypto/StoredTextCipher.h"
#include "update/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;

class UpdateSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Filled by initTestCase(), which Qt Test runs before the first test.
    QString key;

    void writeRemoteDat(const QByteArray& bytes)
    {
        QDir(folder.path()).mkpath(QStringLiteral("System"));
        QFile f(UpdateSettingsFilePath(folder.path()));
        // A failed QVERIFY returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() { key = BuildStoredTextKey(folder.path()); }

    void readsNamesWithoutRegardToCaseAndTrims()
    {
        // Names match in any letter case, and blanks around name and value are dropped. The value
        // starts after the first equals sign, so "p=ss word" keeps its own sign and its inner
        // blank. A line without the sign is skipped.
        writeRemoteDat(EncipherListFile({QStringLiteral("ftp_host = ftp.example.com "), QStringLiteral("Ftp_User=upd"),
                                         QStringLiteral("FTP_PASS=  p=ss word  "), QStringLiteral("comment line"),
                                         QStringLiteral("DIR_UPDATES=/updates/")},
                                        key));
        const UpdateSettingsResult r = ReadUpdateSettings(folder.path(), key);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.settings.FTP_HOST, QStringLiteral("ftp.example.com"));
        QCOMPARE(r.settings.FTP_USER, QStringLiteral("upd"));
        QCOMPARE(r.settings.FTP_PASS, QStringLiteral("p=ss word"));
        QCOMPARE(r.settings.DIR_UPDATES, QStringLiteral("/updates/"));
    }

    // An absent name is no error: the read succeeds and the field stays empty, so callers have to
    // check the fields they need.
    void missingNameIsEmpty()
    {
        writeRemoteDat(EncipherListFile({QStringLiteral("FTP_HOST=h")}, key));
        const UpdateSettingsResult r = ReadUpdateSettings(folder.path(), key);
        QVERIFY(r.ok);
        QCOMPARE(r.settings.FTP_HOST, QStringLiteral("h"));
        QVERIFY(r.settings.DIR_UPDATES.isEmpty());
    }

    void missingFile()
    {
        // A folder of its own, since the shared one may hold a remote.dat from an earlier test.
        QTemporaryDir empty;
        const UpdateSettingsResult r = ReadUpdateSettings(empty.path(), key);
        QVERIFY(!r.ok);
        // It names the file and says what is missing.
        QCOMPARE(r.message, QStringLiteral("Settings File not found! No update server is set up: System/remote.dat is "
                                           "missing (\"vaneadmin remote-dat\" writes it)."));
    }

    void damagedFileIsRaisedOrRefused_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("truncated below one block") << 0;
        QTest::newRow("cut in the middle") << 1;
        QTest::newRow("another key") << 2;
        QTest::newRow("empty file") << 3;
    }
    void damagedFileIsRaisedOrRefused()
    {
        QFETCH(int, damage);
        QByteArray bytes = EncipherListFile({QStringLiteral("FTP_HOST=h"), QStringLiteral("FTP_USER=u")}, key);
        // The middle cut keeps half the length rounded down to a multiple of eight, plus three.
        // From 40 bytes that is 20, then 16, then 19, so the result never ends on an eight-byte
        // boundary.
        if (damage == 0)
            bytes = bytes.left(5);
        else if (damage == 1)
            bytes = bytes.left(bytes.size() / 2 / 8 * 8 + 3);
        else if (damage == 2)
            bytes = EncipherListFile({QStringLiteral("FTP_HOST=h")}, key + QStringLiteral("x"));
        else
            bytes.clear();
        writeRemoteDat(bytes);
        bool raised = false;
        UpdateSettingsResult r;
        try {
            r = ReadUpdateSettings(folder.path(), key);
        } catch (const CipherError&) {
            raised = true;
        }
        // Damage may surface as a CipherError or as a result with ok false. Both are accepted, but
        // a refusal without an exception must carry a message.
        QVERIFY(raised || !r.ok);
        if (!raised)
            QVERIFY(!r.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(UpdateSettingsTest)
#include "UpdateSettingsTest.moc"
