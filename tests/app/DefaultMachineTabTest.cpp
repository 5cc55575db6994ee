// Settings/DefaultPage: the machine tab shown first, kept in the settings file
// as chosen there whatever tab the operator looks at meanwhile.
#include "app/TFormMain.h"
#include "base/ProfileFile.h"
#include "db/SqlSession.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"

#include "DeskTestContext.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QTabWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

// Each data row gives the text stored in the file, the tab expected on screen and the number
// expected in the file after writing.
class DefaultMachineTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_databases.start(); }
    void defaultPageKeepsTheChosenTab_data();
    void defaultPageKeepsTheChosenTab();

private:
    TestDatabases m_databases;
};

void DefaultMachineTabTest::defaultPageKeepsTheChosenTab_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("written");
    QTest::newRow("information tab") << "1" << 1 << 1;
    QTest::newRow("settings tab") << "0" << 0 << 0;
    QTest::newRow("too high") << "7" << 0 << 0;
    QTest::newRow("negative") << "-1" << 0 << 0;
    // Text that is no number leads to tab 2, whereas the out-of-range numbers above lead to tab 0.
    QTest::newRow("not a number") << "abc" << 2 << 2;
}

void DefaultMachineTabTest::defaultPageKeepsTheChosenTab()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, written);
    DeskTestContext program;
    AppContext& app = program.app();
    QString error;
    app.SystemConnectionString = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
    QVERIFY2(!app.SystemConnectionString.isEmpty(), qPrintable(error));
    const CreateMachineResult machine = CreateMachineRow(app, 0, nkMachine, QStringLiteral("Machine"));
    QVERIFY(machine.ok);
    ProfileFile settings(app.SettingsFilePath);
    // The connection string goes into the file as well as the context, because the startup check
    // below reads the file again.
    settings.writeString(QStringLiteral("Database"), QStringLiteral("Main"), app.SystemConnectionString);
    // This must be written before the form is built: the tab is compared straight after
    // construction.
    settings.writeString(QStringLiteral("Settings"), QStringLiteral("DefaultPage"), stored);

    ScriptedDialogs dialogs;
    TFormMain form(program.desk());
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("PageControlMachine"));
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), shown);

    QVERIFY(form.RunStartupDatabaseCheck()); // reads the settings file again
    // Supplies the operator's name in place of the logon dialog, so the sequence runs without
    // waiting for input.
    form.showLogonDialog = [](QString& name) {
        name = QStringLiteral("Ann");
        return true;
    };
    form.LogonSequence();
    QVERIFY(form.TreeViewMain->selectNode(nkMachine, machine.newId));
    // Neither the second read of the settings, the logon nor selecting the machine may move the
    // tab.
    QCOMPARE(tabs->currentIndex(), shown);
    // The operator looks at another tab; the settings are written afterwards.
    tabs->setCurrentIndex((shown + 1) % tabs->count());
    // The tab now on screen is the next one, wrapping to 0 after the last, so writing the current
    // index instead of the chosen one would fail the comparison below.
    form.WriteSettings();
    // The file is opened anew to see what was stored. The default -9 matches no row, so a missing
    // key fails too.
    QCOMPARE(ProfileFile(app.SettingsFilePath).readInteger(QStringLiteral("Settings"), QStringLiteral("DefaultPage"), -9),
             written);
    // A second logon while the other tab is showing must leave the stored choice alone.
    form.LogonSequence();
    QCOMPARE(ProfileFile(app.SettingsFilePath).readInteger(QStringLiteral("Settings"), QStringLiteral("DefaultPage"), -9),
             written);
    // No row may bring up a message, not even those with an unusable value; on failure the texts
    // are printed.
    QVERIFY2(dialogs.messageTexts().isEmpty(), qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
}

QTEST_MAIN(DefaultMachineTabTest)
#include "DefaultMachineTabTest.moc"
