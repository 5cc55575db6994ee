// Program folder paths, version text, skin start-up and waiting.
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/SkinFile.h"
#include "base/VersionInfo.h"
#include "base/WaitProcessingMessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tv;

class BaseTest : public QObject {
    Q_OBJECT
private slots:
    void programFolderPaths();
    void defaultApplicationTitle_data();
    void defaultApplicationTitle();
    void versionText();
    void firstStartWritesDefaultSkin();
    void skinValueWithFolderKeepsOnlyFileName();
    void skinStyleSheetRejectsBinaryAndMissingFiles();
    void waitKeepsTimersFiring();
};

void BaseTest::programFolderPaths()
{
    // The folder comes back with its closing slash, so file names can be appended directly.
    QCOMPARE(ProgramFolderOf(QStringLiteral("/opt/tv/vanedesk")), QStringLiteral("/opt/tv/"));
    QCOMPARE(SettingsFilePathOf(QStringLiteral("/opt/tv/vanedesk")), QStringLiteral("/opt/tv/vanedesk.ini"));
    // The program's extension is replaced, not extended: updater.bin leads to updater.ini, not
    // updater.bin.ini.
    QCOMPARE(SettingsFilePathOf(QStringLiteral("/opt/tv/updater.bin")), QStringLiteral("/opt/tv/updater.ini"));
    QCOMPARE(DataFolderOf(QStringLiteral("/opt/tv/")), QStringLiteral("/opt/tv/Data/"));
    // Here the folder is passed without its closing slash, and the result still has exactly one
    // between the parts.
    QCOMPARE(SkinFolderOf(QStringLiteral("/opt/tv")), QStringLiteral("/opt/tv/Skin/"));
    QCOMPARE(SystemFolderOf(QStringLiteral("/opt/tv/")), QStringLiteral("/opt/tv/System/"));
}

void BaseTest::defaultApplicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The title keeps the first letter as it is, puts the rest in lower case and drops the
    // extension: "VaneDesk.exe" gives "V" + "anedesk".
    QTest::newRow("upper") << "/x/VANEDESK"
                           << "Vanedesk";
    QTest::newRow("first letter kept") << "/x/vanedesk"
                                       << "vanedesk";
    QTest::newRow("mixed with extension") << "/x/VaneDesk.exe"
                                          << "Vanedesk";
}

void BaseTest::defaultApplicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(DefaultApplicationTitle(path), title);
}

void BaseTest::versionText()
{
    QCOMPARE(FormatVersionText(3, 0, 0, 10), QStringLiteral("3.0.0.10"));
    // Only the shape of four dotted numbers is checked, so the test holds for whatever version is
    // built.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(VersionText()).hasMatch());
}

void BaseTest::firstStartWritesDefaultSkin()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    ProfileFile settings(folder + QStringLiteral("vanedesk.ini"));
    QVERIFY(!settings.exists());
    // With no settings file, the call returns the default skin's full path and also creates the
    // file, which then holds the bare file name.
    QCOMPARE(InitSkinFile(settings, folder), folder + QStringLiteral("Skin/Longhorn.skn"));
    QVERIFY(settings.exists());
    QCOMPARE(settings.readString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QString()),
             QStringLiteral("Longhorn.skn"));
}

void BaseTest::skinValueWithFolderKeepsOnlyFileName()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    ProfileFile settings(folder + QStringLiteral("vanedesk.ini"));
    // Written with lower-case names and read back below as "Skin" and "SkinFile", so the rewritten
    // value must land on this same key.
    QVERIFY(
        settings.writeString(QStringLiteral("skin"), QStringLiteral("skinfile"), QStringLiteral("sub/Graphite.skn")));
    // The path returned by this call still has the folder "sub", while the stored value is cut
    // down to "Graphite.skn".
    QCOMPARE(InitSkinFile(settings, folder), folder + QStringLiteral("Skin/sub/Graphite.skn"));
    QCOMPARE(settings.readString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QString()),
             QStringLiteral("Graphite.skn"));
}

void BaseTest::skinStyleSheetRejectsBinaryAndMissingFiles()
{
    QTemporaryDir dir;
    QCOMPARE(ReadSkinStyleSheet(dir.filePath(QStringLiteral("missing.skn"))), QString());
    QFile binary(dir.filePath(QStringLiteral("binary.skn")));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    // The length must be given: the data starts with a NUL byte, and a length taken from the C
    // string would be 0.
    binary.write(QByteArray("\x00\x01\x02QWidget{}", 13));
    binary.close();
    QCOMPARE(ReadSkinStyleSheet(binary.fileName()), QString());
    // The test needs TV_SOURCE_DIR in its environment. Without it the path starts at the root
    // folder, no skin is read and the check fails.
    const QString shipped = qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/resources/Skin/Longhorn.skn");
    QVERIFY(ReadSkinStyleSheet(shipped).contains(QStringLiteral("QMainWindow")));
}

void BaseTest::waitKeepsTimersFiring()
{
    int fired = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&fired] { ++fired; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    // A wait that merely slept would leave fired at 0, because timers need the event loop. In 120
    // ms a 10 ms timer could fire about 12 times; asking for 2 leaves room for a busy machine.
    WaitProcessingMessages(120);
    QVERIFY(clock.elapsed() >= 120);
    QVERIFY(fired >= 2);
}

QTEST_GUILESS_MAIN(BaseTest)
#include "BaseTest.moc"
