// The desk's frame at start-up: the main window created offline with the wait
// page, the logon timer's database check, the unexpected-error handler, the
// splash and the skin change.
#include "app/DeskApplication.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/VersionInfo.h"
#include "db/SystemConnection.h"

#include "DeskTestContext.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace tv;
using namespace tv::test;

// There is no shared set-up: each test that needs a context builds its own on the stack, with the
// form or splash declared after it so that it is destroyed first.
class DeskWindowTest : public QObject {
    Q_OBJECT
private slots:
    void createdOfflineWithWaitPage();
    void defaultPageOutOfRangeBecomesFirstTab_data();
    void defaultPageOutOfRangeBecomesFirstTab();
    void logonTimerEndsProgramWhenNoDatabaseIsAccepted();
    void unexpectedErrorOffersRestart_data();
    void unexpectedErrorOffersRestart();
    void exceptionInEventReachesHandler();
    void splashShowsVersion();
    void changeSkinKeptPermanentlyOnlyOnYes();
};

void DeskWindowTest::createdOfflineWithWaitPage()
{
    DeskTestContext ctx;
    // The form is neither shown nor logged on, so the checks below see the state its constructor
    // leaves.
    TFormMain form(ctx.desk());
    QCOMPARE(form.windowTitle(), QCoreApplication::applicationName());
    QCOMPARE(form.NotebookMain->currentIndex(), int(TFormMain::PageWait));
    QCOMPARE(form.bsSkinStdLabelWaitMessage->text(),
             QStringLiteral("Please wait while the system retrieving machine information ..."));
    QCOMPARE(form.StatusPanel1->text(), QStringLiteral("Off line"));
    QCOMPARE(form.StatusPanel2->text(), QStringLiteral("Ready"));
    QVERIFY(form.GaugeMain->isHidden());
    QVERIFY(form.SplitterMain->isHidden());
    QVERIFY(!form.ChangeSystemDatabase1->isVisible());
    QVERIFY(form.settings().CurrentOperatorName.isEmpty());
    QVERIFY(!form.isOnline());
}

// A number outside the range falls back to 0 and not to the nearest tab: 7 gives 0, just as -1
// does. Text that is no number leaves the start value, 2, in place.
void DeskWindowTest::defaultPageOutOfRangeBecomesFirstTab_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("tab");
    QTest::newRow("below") << "-1" << 0;
    QTest::newRow("above") << "7" << 0;
    QTest::newRow("in range") << "1" << 1;
    QTest::newRow("not a number keeps the start value") << "abc" << 2;
}

void DeskWindowTest::defaultPageOutOfRangeBecomesFirstTab()
{
    QFETCH(QString, stored);
    QFETCH(int, tab);
    DeskTestContext ctx;
    ProfileFile settings(ctx->SettingsFilePath);
    // Written before the form is constructed, because the constructor reads the settings.
    QVERIFY(settings.writeString(QStringLiteral("Settings"), QStringLiteral("DefaultPage"), stored));
    TFormMain form(ctx.desk());
    QCOMPARE(form.settings().DefaultMachineTab, tab);
    form.WriteSettings();
    // The corrected value is written back: a stored 7 is now 0 in the file. The default of -99
    // matches no expected tab, so a missing entry would fail the test.
    QCOMPARE(settings.readInteger(QStringLiteral("Settings"), QStringLiteral("DefaultPage"), -99), tab);
}

void DeskWindowTest::logonTimerEndsProgramWhenNoDatabaseIsAccepted()
{
    DeskTestContext ctx;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers = {MsgResult::Cancel};
    TFormMain form(ctx.desk());
    bool terminated = false;
    // Replaces the real ending of the program, which would take the test run with it.
    form.terminateApplication = [&terminated] { terminated = true; };
    form.show();
    // Keeps the event loop running until the timer's check has called the hook, or fails after a
    // time limit.
    QTRY_VERIFY(terminated);
    // One entry means that Cancel ends the matter and the question is not put again.
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(dialogs.asked.first().text.startsWith(QStringLiteral("The Database source is invalid or not configured!")));
}

void DeskWindowTest::unexpectedErrorOffersRestart_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("yes restarts") << MsgResult::Yes << true;
    QTest::newRow("no keeps running") << MsgResult::No << false;
}

// Calls the error handler directly with a message and replaces the restart by a flag, so that Yes
// does not start the program again.
void DeskWindowTest::unexpectedErrorOffersRestart()
{
    QFETCH(MsgResult, answer);
    QFETCH(bool, restarted);
    DeskTestContext ctx;
    ScriptedDialogs dialogs;
    dialogs.messageAnswers = {answer};
    TFormMain form(ctx.desk());
    bool didRestart = false;
    form.restartApplication = [&didRestart] { didRestart = true; };
    form.ApplicationEvents1Exception(QStringLiteral("boom"));
    QCOMPARE(didRestart, restarted);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().icon, MsgIcon::Error);
    QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNo);
    QCOMPARE(
        dialogs.asked.first().text,
        QStringLiteral(
            "Sorry, unexpected Error Occured, kindly please report the Error Message to the technical Support.\r\n\r\n"
            "Error Message: boom\r\n\r\nWould you like to Restart the application?"));
}

void DeskWindowTest::exceptionInEventReachesHandler()
{
    // Works because main() creates a DeskApplication; with a plain QApplication the cast would
    // give null.
    auto* app = qobject_cast<DeskApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    QString reported;
    app->setExceptionHandler([&reported](const QString& message) { reported = message; });
    // Thrown from a timer event, so the exception leaves through the application's event handling
    // and not through this function, where a try block around the call could catch it.
    QTimer::singleShot(0, this, [] { throw std::runtime_error("lost connection"); });
    QTRY_COMPARE(reported, QStringLiteral("lost connection"));
    // The application outlives this test while the handler refers to the local string, so the
    // handler must be removed before returning.
    app->setExceptionHandler({});
}

void DeskWindowTest::splashShowsVersion()
{
    DeskTestContext ctx;
    TFormSplash splash(ctx.app());
    QCOMPARE(splash.size(), QSize(499, 299));
    QCOMPARE(splash.LabelVersion->text(), QStringLiteral("Version: ") + VersionText());
    QCOMPARE(splash.displayTime(), 2000);
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton);
    QVERIFY(splash.isVisible()); // at start-up a click does not close it
}

void DeskWindowTest::changeSkinKeptPermanentlyOnlyOnYes()
{
    DeskTestContext ctx;
    const QString skin = ctx.filePath(QStringLiteral("Graphite.skn"));
    QFile file(skin);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("QMainWindow { background: #222; }");
    // Closing writes out buffered data, so the form finds the complete skin when it opens the
    // file.
    file.close();

    TFormMain form(ctx.desk());
    ProfileFile settings(ctx->SettingsFilePath);
    {
        // Each block has its own ScriptedDialogs, so its record starts empty. The file dialog is
        // recorded along with the message boxes: it is the first entry and the question the last.
        ScriptedDialogs dialogs;
        dialogs.fileAnswers = {skin};
        dialogs.messageAnswers = {MsgResult::No};
        form.ChangeSkin1Click();
        QCOMPARE(dialogs.asked.first().text, QStringLiteral("Open skin"));
        QCOMPARE(dialogs.asked.first().folder, SkinFolderOf(ctx->ProgramFolder)); // where the skins are
        QCOMPARE(dialogs.asked.first().detail,
                 QStringLiteral("Compressed skin (*.skn)|*.skn|UnCompressed skin (*.ini)|*.ini"));
        QCOMPARE(dialogs.asked.last().text, QStringLiteral("Would you like to use this Skin Permanently?"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#222"))); // every window takes the program's skin
        // Getting the default back shows that No left the entry unwritten, although the skin is
        // already in use for this run.
        QCOMPARE(settings.readString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QStringLiteral("none")),
                 QStringLiteral("none"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.fileAnswers = {skin};
        dialogs.messageAnswers = {MsgResult::Yes};
        form.ChangeSkin1Click();
        // The dialog returned a full path, but the file name alone is stored.
        QCOMPARE(settings.readString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QString()),
                 QStringLiteral("Graphite.skn"));
    }
}

// Uses DeskApplication in place of the standard test main, as the exception test depends on its
// handler.
int main(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    DeskWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeskWindowTest.moc"
