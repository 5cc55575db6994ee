/*
 * Checks the updater's decisions one by one, without a server or a run: the lock per program
 * folder, the command line, the reading of latest.txt, and the choice and storage of settings. The
 * tables feed one row at a time to a parsing or deciding function and compare its result fields.
 * One temporary folder with an empty program file is shared by the instance and command line
 * tests; the settings tests make their own folders, so files written there don't affect the
 * others.
 */
#include "base/ProfileFile.h"
#include "crypto/StoredTextCipher.h"
#include "updater/ServerVersionDecision.h"
#include "updater/UpdaterCommandLine.h"
#include "updater/UpdaterInstance.h"
#include "updater/UpdaterSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;

class UpdaterCoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString program;

private slots:
    // A second updater of the same program folder does not start while the
    // first runs (a link to the folder is the same folder); another
    // installation's updater does.
    void oneUpdaterPerProgramFolder()
    {
        QTemporaryDir other;
        QTemporaryDir links;
        // The link gives the same folder a second path, so a lock named after the path as typed
        // would let a second updater in.
        QVERIFY(QFile::link(dir.path(), links.filePath("program")));
        // This lock is held until the test ends, so each later attempt meets it. Both objects live
        // in one process, which means the lock has to refuse a second holder there as well.
        UpdaterInstance first(dir.filePath("updater"));
        QVERIFY(first.acquire());
        UpdaterInstance second(dir.filePath("updater"));
        QVERIFY(!second.acquire());
        UpdaterInstance throughLink(links.filePath("program/updater"));
        QCOMPARE(throughLink.lockFilePath(), first.lockFilePath());
        QVERIFY(!throughLink.acquire());
        // No file named "updater" is created in either folder; the path handed in is enough to
        // pick the lock.
        UpdaterInstance elsewhere(other.filePath("updater"));
        QVERIFY(elsewhere.acquire());
    }

    // Qt Test calls this once before the other tests and their data functions. The empty file
    // makes the program path in the command line rows exist.
    void initTestCase()
    {
        program = dir.filePath("vanedesk");
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("autoClose");
        const QString p = dir.filePath("vanedesk");
        QTest::newRow("as started by the desk")
            << QStringList{"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", p, "/x/Skin/Longhorn.skn"} << true << true;
        // The words are recognised in either case and in either order of the first two places.
        QTest::newRow("lower case, any position")
            << QStringList{"autorun", "autoclose", "1.0.0.1", "Tallyvane", p, "s"} << true << true;
        // The flags are independent here: an unknown word in place of AUTORUN leaves AUTOCLOSE in
        // force.
        QTest::newRow("no AUTORUN") << QStringList{"AUTOCLOSE", "X", "1.0.0.1", "Tallyvane", p, "s"} << false << true;
        // p + "x" names a file that was never made. A missing program switches off both flags,
        // although both words are given.
        QTest::newRow("program missing") << QStringList{"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", p + "x", "s"}
                                         << false << false;
        // One argument too few has the same effect as none: both flags stay off.
        QTest::newRow("five arguments") << QStringList{"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", p} << false
                                        << false;
        QTest::newRow("none") << QStringList{} << false << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, autoRun);
        QFETCH(bool, autoClose);
        const UpdaterCommandLine c = ParseUpdaterCommandLine(args);
        QCOMPARE(c.AutoRun, autoRun);
        QCOMPARE(c.AutoClose, autoClose);
        // This includes the "program missing" row, so the four texts must be filled in even when
        // the flags are refused.
        if (args.size() == 6) {
            QCOMPARE(c.CurrentVersion, args.at(2));
            QCOMPARE(c.ProgramTitle, args.at(3));
            QCOMPARE(c.ProgramPath, args.at(4));
            QCOMPARE(c.SkinFilePath, args.at(5));
        }
    }

    void serverVersionDecision_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("address");
        QTest::newRow("no file") << false << QByteArray() << false << true
                                 << "Error: Server Error (0010), Please check Later!"
                                 << "";
        // The line break at the end doesn't count as a fourth line, so this file is too short and
        // gives no address.
        QTest::newRow("three lines") << true << QByteArray("2.0.0.0\r\nn\r\n10\r\n") << false << true
                                     << "Error: Server Error (0020), Please check Later!"
                                     << "";
        // No error and no new version; the address in the file is left out of the result.
        QTest::newRow("same version") << true << QByteArray("1.0.0.1\nn\n10\nhttp://a\n") << false << false
                                      << "No New version or updates available!"
                                      << "";
        // "10 KB" isn't a plain number, so the offer is an error. The address is kept all the
        // same, unlike in the error rows above.
        QTest::newRow("size with unit") << true << QByteArray("2.0.0.0\nn\n10 KB\nhttp://a\n") << false << true
                                        << "Error: Server Error (1220), Please check Later!"
                                        << "http://a";
        // The size isn't trimmed: one blank after the digits is enough to refuse it.
        QTest::newRow("size with trailing blank") << true << QByteArray("2.0.0.0\nn\n10 \nhttp://a") << false << true
                                                  << "Error: Server Error (1220), Please check Later!"
                                                  << "http://a";
        // Lines after the fourth are ignored.
        QTest::newRow("new") << true << QByteArray("2.0.0.0\nn\n1048576\nhttp://a\nmore\n") << true << false
                             << "New version available: 2.0.0.0"
                             << "http://a";
        // A version needn't be all digits and dots: one added letter makes it new. The address "x"
        // is passed on as it stands.
        QTest::newRow("case differs") << true << QByteArray("1.0.0.1a\nn\n5\nx") << true << false
                                      << "New version available: 1.0.0.1a"
                                      << "x";
    }
    void serverVersionDecision()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(bool, isNew);
        QFETCH(bool, error);
        QFETCH(QString, message);
        QFETCH(QString, address);
        const ServerVersionDecision d = DecideServerVersion(exists, content, QStringLiteral("1.0.0.1"));
        QCOMPARE(d.newVersion, isNew);
        QCOMPARE(d.errorFlag, error);
        QCOMPARE(d.message, message);
        QCOMPARE(d.manualAddress, address);
        if (isNew)
            QVERIFY(d.size > 0);
    }

    void settingsFileRule()
    {
        QTemporaryDir folder;
        const QString desk = folder.filePath("vanedesk");
        const QString updater = folder.filePath("updater");
        // Neither settings file exists yet, so the answer is the updater's own file in its folder.
        QCOMPARE(UpdaterSettingsFilePath(desk, updater), folder.filePath("updater.ini"));
        QFile f(folder.filePath("vanedesk.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Skin]\r\nSkinFile=Longhorn.skn\r\n");
        f.close();
        QCOMPARE(UpdaterSettingsFilePath(desk, updater), folder.filePath("vanedesk.ini"));
        // vanedesk.ini exists by now, but without a desk path it isn't chosen, even though it lies
        // beside the updater.
        QCOMPARE(UpdaterSettingsFilePath(QString(), updater), folder.filePath("updater.ini"));
    }

    void settingsRoundTrip()
    {
        QTemporaryDir folder;
        const QString ini = folder.filePath("vanedesk.ini");
        // The key comes from the folder path, and saving and loading must use the same one to get
        // the password back.
        const QString key = BuildStoredTextKey(folder.path());
        UpdaterSettings s;
        LoadUpdaterSettings(ini, key, s); // no file: defaults stay
        QCOMPARE(s.MessageDelay, 1000);
        QVERIFY(!s.Proxy.Enabled);
        s.Proxy = {true, "proxy.local", 3128, "pu", "p@ss"};
        // 0 differs from the default of 1000, so a value that was not saved would show up after
        // loading.
        s.MessageDelay = 0;
        SaveUpdaterSettings(ini, key, s);
        const ProfileFile file(ini);
        // The default of -1 tells a missing entry from a stored 0. The section name is spelled as
        // the settings file has it.
        QCOMPARE(file.readInteger("Setings", "MessageDelay", -1), 0);
        // A password that was never written would pass here too; the comparison after loading
        // rules that out.
        QVERIFY(file.readString("Proxy", "Password", "") != "p@ss"); // stored enciphered
        // Starts from defaults again, so the values checked below can only come from the file.
        UpdaterSettings back;
        LoadUpdaterSettings(ini, key, back);
        QCOMPARE(back.MessageDelay, 0);
        QCOMPARE(back.Proxy.Host, QStringLiteral("proxy.local"));
        QCOMPARE(back.Proxy.Port, 3128);
        QCOMPARE(back.Proxy.Password, QStringLiteral("p@ss"));
    }
};

QTEST_GUILESS_MAIN(UpdaterCoreTest)
#include "UpdaterCoreTest.moc"
