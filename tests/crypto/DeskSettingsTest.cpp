/*
 * Checks how desk and proxy settings travel between DeskSettings and an INI file opened through
 * ProfileFile. The tests put raw INI bytes on disk, let the read or write functions work on them,
 * then compare the struct, the keys or the bytes with what is expected. Reading starts from the
 * values already in the struct, and the fallback differs by key: some keep the current value,
 * others take a fixed one. The connection string and the proxy password are written enciphered but
 * also accepted plain.
 */
#include "crypto/DeskSettings.h"
#include "crypto/StoredTextCipher.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

DeskSettings sample()
{
    DeskSettings values;
    values.DefaultMachineTab = 1;
    values.CurrentOperatorName = QStringLiteral("Ann");
    values.AutoCheckUpdates = false;
    values.SystemConnectionString = QStringLiteral("Provider=SQLite;Data Source=/srv/Vanedesk.db");
    // The password contains ";" and "=", characters that also serve as separators in INI text, so
    // a value cut at one of them would show in the comparison.
    values.Proxy = {true, QStringLiteral("proxy.local"), 3128, QStringLiteral("upd"), QStringLiteral("p;w=d")};
    return values;
}

// QCOMPARE returns from this helper on the first difference, not from the calling test, which goes
// on but is still marked as failed.
void compare(const DeskSettings& actual, const DeskSettings& expected)
{
    QCOMPARE(actual.DefaultMachineTab, expected.DefaultMachineTab);
    QCOMPARE(actual.CurrentOperatorName, expected.CurrentOperatorName);
    QCOMPARE(actual.AutoCheckUpdates, expected.AutoCheckUpdates);
    QCOMPARE(actual.SystemConnectionString, expected.SystemConnectionString);
    QCOMPARE(actual.Proxy.Enabled, expected.Proxy.Enabled);
    QCOMPARE(actual.Proxy.Host, expected.Proxy.Host);
    QCOMPARE(actual.Proxy.Port, expected.Proxy.Port);
    QCOMPARE(actual.Proxy.UserName, expected.Proxy.UserName);
    QCOMPARE(actual.Proxy.Password, expected.Proxy.Password);
}

} // namespace

class DeskSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void noFileChangesNothing();
    void writeThenRead();
    void absentKeysKeepCurrentValues();
    void unreadableValuesKeepCurrentValues();
    void plainMainIsReadAndStoredEnciphered();
    void updaterProxyKeys();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("vanedesk.ini")); }
    void writeRaw(const QByteArray& bytes) const;
    QByteArray readRaw() const;
    // Recreated by init, so path() names a file that does not exist until a test writes it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_key;
};

void DeskSettingsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_key = BuildStoredTextKey(BuiltInKeySource());
}

void DeskSettingsTest::writeRaw(const QByteArray& bytes) const
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray DeskSettingsTest::readRaw() const
{
    QFile file(path());
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DeskSettingsTest::noFileChangesNothing()
{
    ProfileFile file(path());
    DeskSettings values = sample();
    // Without a file even the user name and the connection string stay as they are;
    // absentKeysKeepCurrentValues shows that they change once a file exists.
    ReadSettings(file, m_key, values);
    compare(values, sample());
    // Neither write function may create the file: settings are stored only where an INI file is
    // already present.
    WriteSettings(file, m_key, values);
    QVERIFY(!QFileInfo::exists(path()));
    WriteProxySettings(file, m_key, values.Proxy);
    QVERIFY(!QFileInfo::exists(path()));
}

void DeskSettingsTest::writeThenRead()
{
    // "Setings" is a different section from "Settings" and must survive untouched beside the new
    // one.
    writeRaw("; settings of the desk\r\n[Skin]\r\nSkinFile=Graphite.skn\r\n\r\n[Setings]\r\nMessageDelay=5\r\n");
    ProfileFile file(path());
    WriteSettings(file, m_key, sample());

    const QByteArray raw = readRaw();
    QVERIFY(raw.startsWith(
        "; settings of the desk\r\n[Skin]\r\nSkinFile=Graphite.skn\r\n\r\n[Setings]\r\nMessageDelay=5\r\n"));
    // New sections go behind the existing ones, which is why the old text, with its comment and
    // CRLF line ends, is still an unbroken prefix of the file.
    QCOMPARE(file.sectionNames(), QStringList({"Skin", "Setings", "Settings", "Database", "Proxy"}));
    QCOMPARE(file.keyNames("Settings"), QStringList({"DefaultPage", "UserName", "AutoUpdate"}));
    QCOMPARE(file.keyNames("Proxy"), QStringList({"Enabled", "Host", "Port", "UserName", "Password"}));
    QCOMPARE(file.readString("Settings", "DefaultPage", ""), QStringLiteral("1"));
    QCOMPARE(file.readString("Settings", "AutoUpdate", ""), QStringLiteral("0"));
    QCOMPARE(file.readString("Proxy", "Enabled", ""), QStringLiteral("1"));
    QCOMPARE(file.readString("Proxy", "Port", ""), QStringLiteral("3128"));
    // Secrets are stored enciphered only.
    QCOMPARE(file.readString("Database", "Main", ""), EncipherText(sample().SystemConnectionString, m_key));
    // Comparing with a second EncipherText call works because the same text and key give the same
    // cipher text.
    QCOMPARE(file.readString("Proxy", "Password", ""), EncipherText(sample().Proxy.Password, m_key));
    QVERIFY(!raw.contains("Vanedesk.db"));
    QVERIFY(!raw.contains("p;w=d"));

    DeskSettings read;
    ReadSettings(file, m_key, read);
    compare(read, sample());
}

void DeskSettingsTest::absentKeysKeepCurrentValues()
{
    writeRaw("[Skin]\nSkinFile=Longhorn.skn\n");
    ProfileFile file(path());
    DeskSettings values = sample();
    // 2 differs from the sample's 1, so the later comparison proves that the value held before the
    // call is kept.
    values.DefaultMachineTab = 2;
    ReadSettings(file, m_key, values);

    DeskSettings expected = sample();
    expected.DefaultMachineTab = 2;
    // With a file present, a missing user name becomes "Administrator" and a missing connection
    // string becomes empty, while the tab, the update flag and the proxy keep their values.
    expected.CurrentOperatorName = QStringLiteral("Administrator");
    expected.SystemConnectionString.clear();
    compare(values, expected);
}

void DeskSettingsTest::unreadableValuesKeepCurrentValues()
{
    writeRaw("[Settings]\nDefaultPage=Templates\nAutoUpdate=yes\nUserName=\n[Proxy]\nEnabled=on\nPort=80a\n"
             "Password=plain secret\n[Database]\nMain=\n");
    ProfileFile file(path());
    DeskSettings values = sample();
    values.DefaultMachineTab = 2;
    ReadSettings(file, m_key, values);

    // "Templates", "yes", "on" and "80a" are not accepted as numbers or flags, so 2, false, true
    // and 3128 remain. A key that is present but empty counts as a value: UserName= gives an empty
    // name here, not "Administrator".
    DeskSettings expected = sample();
    expected.DefaultMachineTab = 2;
    expected.CurrentOperatorName.clear();
    expected.SystemConnectionString.clear();
    // The blank in "plain secret" cannot occur in Base64, so deciphering fails and the text is
    // used as typed.
    expected.Proxy.Password = QStringLiteral("plain secret");
    compare(values, expected);
}

void DeskSettingsTest::plainMainIsReadAndStoredEnciphered()
{
    const QString plain = QStringLiteral("Provider=SQLite;Data Source=C:\\Tallyvane\\Data\\Vanedesk.db");
    writeRaw("[Database]\nMain=" + plain.toUtf8() + "\n");
    ProfileFile file(path());
    DeskSettings values;
    ReadSettings(file, m_key, values);
    QCOMPARE(values.SystemConnectionString, plain);

    // Writing back what was read turns the plain entry into an enciphered one, and the second read
    // must not notice the difference.
    WriteSettings(file, m_key, values);
    QCOMPARE(file.readString("Database", "Main", ""), EncipherText(plain, m_key));
    DeskSettings again;
    ReadSettings(file, m_key, again);
    QCOMPARE(again.SystemConnectionString, plain);
}

void DeskSettingsTest::updaterProxyKeys()
{
    writeRaw("[Setings]\nMessageDelay=5\n[Proxy]\nHost=old\n");
    ProfileFile file(path());
    const ProxySettings proxy = sample().Proxy;
    WriteProxySettings(file, m_key, proxy);
    // Host already stood in the section and keeps its place, with the missing keys added behind
    // it. In the new section of writeThenRead the order starts with Enabled instead.
    QCOMPARE(file.keyNames("Proxy"), QStringList({"Host", "Enabled", "Port", "UserName", "Password"}));
    QCOMPARE(file.sectionNames(), QStringList({"Setings", "Proxy"}));
    QCOMPARE(file.readInteger("Setings", "MessageDelay", 0), 5);

    ProxySettings read;
    ReadProxySettings(file, m_key, read);
    QCOMPARE(read.Enabled, proxy.Enabled);
    QCOMPARE(read.Host, proxy.Host);
    QCOMPARE(read.Port, proxy.Port);
    QCOMPARE(read.UserName, proxy.UserName);
    QCOMPARE(read.Password, proxy.Password);
}

QTEST_GUILESS_MAIN(DeskSettingsTest)
#include "DeskSettingsTest.moc"
