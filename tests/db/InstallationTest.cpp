// Where an installation keeps its settings, system database and key, and the
// modes of the files the programs create.
#include "base/AppContext.h"
#include "base/InstallationPaths.h"
#include "base/PrivateFileModes.h"
#include "base/ProfileFile.h"
#include "crypto/DeskSettings.h"
#include "crypto/StoredTextCipher.h"
#include "db/InstallationContext.h"
#include "db/SystemSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tv;

namespace {

// Builds throwaway installations in temporary folders and checks which paths, connection string
// and key the programs derive from them, and which permission bits new files get. An Installation
// lays out the program folder and points the environment variables for the user and site folders
// into its own directory; FillInstallationContext then fills an AppContext from the program's
// path, and PrepareDataFolder creates what the user needs. A marker file decides whether the copy
// counts as installed. Environment and umask belong to the whole process, so the newest
// Installation is the one in force and a changed mask has to be restored. modeOf returns -1 for a
// path it cannot examine, which matches no expected mode.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Creates missing parent folders and replaces existing content. The file is closed on return, so
// the code under test reads it complete.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A program folder with the sample names sheet, and the user's XDG folders.
struct Installation {
    // Deletes the whole tree when the Installation goes out of scope, so nothing is left for the
    // next test.
    QTemporaryDir dir;
    // The folder paths end in a slash because the tests compare them, and names appended to them,
    // as exact strings.
    QString program() const { return dir.filePath(QStringLiteral("program/")); }
    QString config() const { return dir.filePath(QStringLiteral("home/config/")); }
    QString data() const { return dir.filePath(QStringLiteral("home/data/")); }
    QString desk() const { return program() + QStringLiteral("vanedesk"); }

    // The variables set here are process-wide and replace those of an earlier Installation. A
    // context must therefore be filled while its own Installation is the latest one.
    Installation(bool installedCopy)
    {
        writeFile(program() + QStringLiteral("Data/Employee Names.xls"), "sample");
        QDir().mkpath(program() + QStringLiteral("System"));
        // The marker is the only difference between the two kinds of copy in these tests.
        if (installedCopy)
            writeFile(program() + QStringLiteral("System/") + InstalledCopyMarkerName(), "mark\n");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        // Names a file that does not exist unless a test writes it, which keeps settings on the
        // machine running the tests out of the results.
        qputenv("TV_SITE_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("etc/vanedesk.ini"))));
    }
};

} // namespace

class InstallationTest : public QObject {
    Q_OBJECT
private slots:
    // A fixed mask makes the expected modes independent of the shell that starts the test. With
    // 022 an ordinary new file gets 0644, so a 0600 below must come from the code under test.
    void initTestCase() { m_savedMask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_savedMask); }
    void writableProgramFolderKeepsEverythingBesideThePrograms();
    void installedCopyUsesTheUsersFolders();
    void siteSettingsNameTheDefaultDatabaseOfAnInstalledCopy();
    void newInstalledCopyGetsItsOwnKeyExistingOneKeepsItsKey();
    void newFilesAreOwnerOnly();
    void unwritableSettingsFileNamesFileAndReason();

private:
    mode_t m_savedMask = 022;
};

void InstallationTest::writableProgramFolderKeepsEverythingBesideThePrograms()
{
    Installation installation(false);
    AppContext context;
    const InstallationPaths paths = FillInstallationContext(context, installation.desk());
    QVERIFY(!paths.installedCopy);
    QCOMPARE(context.ProgramFolder, installation.program());
    QCOMPARE(context.SettingsFilePath, installation.program() + QStringLiteral("vanedesk.ini"));
    QCOMPARE(context.DataFolder, installation.program() + QStringLiteral("Data/"));
    QCOMPARE(context.DefaultConnectionString, QStringLiteral("Provider=SQLite;Data Source=") + installation.program()
                                                  + QStringLiteral("Data/Vanedesk.db"));
    // There is no settings file yet, so the system database falls back to the default one.
    QCOMPARE(context.SystemConnectionString, context.DefaultConnectionString);
    // Without a marker no key is drawn, and the built-in one stays in use.
    QCOMPARE(context.StoredTextKey, BuildStoredTextKey(BuiltInKeySource()));
    QVERIFY(PrepareDataFolder(paths, nullptr));
    // Nothing is made anywhere else, and no key file appears.
    QVERIFY(!QFileInfo::exists(installation.config()));
    QVERIFY(!QFileInfo::exists(installation.data()));
    QVERIFY(!QFileInfo::exists(installation.program() + QStringLiteral("System/storedtext.key")));
}

void InstallationTest::installedCopyUsesTheUsersFolders()
{
    Installation installation(true);
    AppContext context;
    const InstallationPaths paths = FillInstallationContext(context, installation.desk());
    QVERIFY(paths.installedCopy);
    QCOMPARE(context.ProgramFolder, installation.program());
    QCOMPARE(context.SettingsFilePath, installation.config() + QStringLiteral("tallyvane/vanedesk.ini"));
    QCOMPARE(context.DataFolder, installation.data() + QStringLiteral("tallyvane/"));
    QCOMPARE(context.DefaultConnectionString, QStringLiteral("Provider=SQLite;Data Source=") + installation.data()
                                                  + QStringLiteral("tallyvane/Vanedesk.db"));

    QString error;
    QVERIFY2(PrepareDataFolder(paths, &error), qPrintable(error));
    // With the mask at 022 a plainly created folder would have mode 0755, so 0700 shows that the
    // mode is set on purpose.
    QCOMPARE(modeOf(context.DataFolder), 0700);
    QCOMPARE(modeOf(installation.config() + QStringLiteral("tallyvane")), 0700);
    // The user gets an own copy of the sample sheet to edit; his edits stay.
    const QString sheet = context.DataFolder + QStringLiteral("Employee Names.xls");
    // The sample in the program folder was written with mode 0644; the user's copy must not take
    // that over.
    QCOMPARE(modeOf(sheet), 0600);
    writeFile(sheet, "edited");
    // A second preparation, as at the next start, must not copy the sample over the user's edited
    // sheet.
    QVERIFY(PrepareDataFolder(paths, &error));
    QFile edited(sheet);
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("edited"));
}

void InstallationTest::siteSettingsNameTheDefaultDatabaseOfAnInstalledCopy()
{
    const QString shared = QStringLiteral("Provider=PostgreSQL;Host=db.example;Database=tallyvane;User ID=desk");
    // The same site file is offered to both kinds of copy, so the marker alone decides whether it
    // counts.
    for (const bool installedCopy : {true, false}) {
        Installation installation(installedCopy);
        writeFile(installation.dir.filePath(QStringLiteral("etc/vanedesk.ini")),
                  "[Database]\nMain=" + shared.toUtf8() + "\n");
        AppContext context;
        // Compares two truth values: the default must equal the shared string for the installed
        // copy and must differ from it for the other.
        FillInstallationContext(context, installation.desk());
        // A program folder of its own keeps its own default database.
        QCOMPARE(context.DefaultConnectionString == shared, installedCopy);
    }
}

void InstallationTest::newInstalledCopyGetsItsOwnKeyExistingOneKeepsItsKey()
{
    const QString builtIn = BuildStoredTextKey(BuiltInKeySource());
    QString firstKey;
    // Two rounds, each with new folders, stand for two users. firstKey is still empty in the first
    // round, so the comparison between installations takes effect in the second.
    for (int user = 0; user < 2; ++user) {
        Installation installation(true);
        AppContext context;
        const InstallationPaths paths = FillInstallationContext(context, installation.desk());
        QCOMPARE(paths.keyFilePath, installation.config() + QStringLiteral("tallyvane/storedtext.key"));
        // The key file already exists with owner-only access here, so filling the context is
        // enough to draw and store it; PrepareDataFolder was not called.
        QCOMPARE(modeOf(paths.keyFilePath), 0600);
        QVERIFY(context.StoredTextKey != builtIn);
        QVERIFY(context.StoredTextKey != firstKey); // every installation draws its own
        firstKey = context.StoredTextKey;
        // The next start reads the same key back.
        AppContext again;
        // Fills a second context from the same folders. A newly drawn key would make everything
        // enciphered at the first start unreadable.
        FillInstallationContext(again, installation.desk());
        QCOMPARE(again.StoredTextKey, context.StoredTextKey);
    }

    // A user whose settings were written before keys were drawn keeps reading them.
    Installation existing(true);
    const QString settings = existing.config() + QStringLiteral("tallyvane/vanedesk.ini");
    // The setting is enciphered with the built-in key, as an existing user's file would be.
    // Drawing a new key now would leave this value undecipherable.
    writeFile(settings,
              "[Database]\nMain="
                  + WriteEncipheredSetting(QStringLiteral("Provider=SQLite;Data Source=/x.db"), builtIn).toUtf8()
                  + "\n");
    AppContext context;
    const InstallationPaths paths = FillInstallationContext(context, existing.desk());
    QCOMPARE(context.StoredTextKey, builtIn);
    // The path is still reported, but no file may appear there, or the next start would take its
    // key from it.
    QVERIFY(!QFileInfo::exists(paths.keyFilePath));

    // A key deployed with the programs serves every user of the copy.
    Installation deployed(true);
    writeFile(deployed.program() + QStringLiteral("System/storedtext.key"), "Suffix=DeployedSuffix\n");
    AppContext site;
    FillInstallationContext(site, deployed.desk());
    // The suffix from the deployed file ends up at the end of the key, which shows that this file
    // was used.
    QVERIFY(site.StoredTextKey.endsWith(QStringLiteral("DeployedSuffix")));
    QVERIFY(!QFileInfo::exists(deployed.config() + QStringLiteral("tallyvane/storedtext.key")));
}

void InstallationTest::newFilesAreOwnerOnly()
{
    QTemporaryDir dir;
    // A new system database is owner-only whatever the mask; an existing file keeps its mode.
    const QString database = dir.filePath(QStringLiteral("Vanedesk.db"));
    QString error;
    QVERIFY2(
        CreateSystemDatabase(QStringLiteral("Provider=SQLite;Data Source=") + database, QStringLiteral("Org"), &error),
        qPrintable(error));
    // The mask of 022 would have allowed 0644, so the narrower mode is the function's own doing.
    QCOMPARE(modeOf(database), 0600);

    const QString shared = dir.filePath(QStringLiteral("Shared.db"));
    // SQLite accepts an empty file as an empty database, so the tables can be created in a file
    // that already has its mode.
    writeFile(shared, QByteArray());
    // Set explicitly because the mask of 022 removes group write access from new files. A database
    // shared by a group depends on keeping it.
    QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::WriteGroup));
    QVERIFY2(
        CreateSystemDatabase(QStringLiteral("Provider=SQLite;Data Source=") + shared, QStringLiteral("Org"), &error),
        qPrintable(error));
    QCOMPARE(modeOf(shared), 0660);

    // The parent folder does not exist. The error must give both the full path and the system's
    // reason, so the operator can tell what to correct.
    const QString refused = dir.filePath(QStringLiteral("missing/Vanedesk.db"));
    QVERIFY(
        !CreateSystemDatabase(QStringLiteral("Provider=SQLite;Data Source=") + refused, QStringLiteral("Org"), &error));
    QVERIFY2(error.contains(refused) && error.contains(QStringLiteral("No such file or directory")), qPrintable(error));

    // The programs' mask: settings files, exports and everything else they create.
    const mode_t before = ::umask(022);
    // Changes the mask of the whole process, so the files below get their mode without any code of
    // their own.
    UsePrivateFileModes();
    ProfileFile settings(dir.filePath(QStringLiteral("vanedesk.ini")));
    // Both results are kept until the old mask is back. A failing check returns at once and would
    // leave the private mask in force for the following tests.
    const bool written = settings.writeString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QStringLiteral("x"));
    QFile exported(dir.filePath(QStringLiteral("punches.csv")));
    const bool opened = exported.open(QIODevice::WriteOnly);
    exported.close();
    ::umask(before);
    QVERIFY(written && opened);
    QCOMPARE(modeOf(settings.path()), 0600);
    QCOMPARE(modeOf(exported.fileName()), 0600);

    // A key file is never written through a link or over another file.
    const QString key = dir.filePath(QStringLiteral("storedtext.key"));
    // The link points to a file that does not exist. An ordinary create would follow it and write
    // the key to the target, so the target must still be absent afterwards.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), key));
    QVERIFY(!CreateRandomKeyFile(key, &error));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

void InstallationTest::unwritableSettingsFileNamesFileAndReason()
{
    QTemporaryDir dir;
    // A folder in place of the file stands for any file that cannot be replaced (root writes everywhere else).
    const QString path = dir.filePath(QStringLiteral("vanedesk.ini"));
    // Writing a file below path turns path itself into a folder, which even root cannot open as a
    // settings file.
    writeFile(path + QStringLiteral("/inside"), "x");
    ProfileFile settings(path);
    QVERIFY(!settings.writeString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QStringLiteral("x")));
    // The message starts with the file's path and is built from the reason that the failed write
    // left in errorString().
    const QString text = UnwritableFileText(settings.path(), settings.errorString());
    QVERIFY2(text.startsWith(path) && !settings.errorString().isEmpty(), qPrintable(text));

    DeskSettings values;
    // The counterpart: with an ordinary file, writing the default settings succeeds, so the
    // failure above is due to the folder.
    writeFile(dir.filePath(QStringLiteral("ok.ini")), "[Skin]\nSkinFile=Longhorn.skn\n");
    ProfileFile good(dir.filePath(QStringLiteral("ok.ini")));
    QVERIFY(WriteSettings(good, QString(), values));
}

// Only paths, files and settings are touched, so no GUI application is started.
QTEST_GUILESS_MAIN(InstallationTest)
#include "InstallationTest.moc"
