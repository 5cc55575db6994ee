// The desk's window conventions: the layout kept between runs, the tree's
// commands in the menu bar, Ctrl+S on a page with changes, and the manual.
#include "app/DeskContext.h"
#include "app/TFormMain.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "network/NetworkTreeView.h"

#include "DeskTestContext.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// The column read is named Value, so every query passed in must give its result that alias.
QString firstValue(const QString& cs, const QString& sql, const QVariantList& values = {})
{
    return ReadFirstFieldText(cs, sql, QStringLiteral("Value"), values);
}

} // namespace

// Every test builds its own DeskTestContext, so settings do not pass from one test to the next;
// only the database helper is shared, and it is started once before the first test.
class DeskConventionsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase() { dbs.start(); }

    void layoutKeptBetweenRuns()
    {
        DeskTestContext ctx;
        {
            // The two forms stand for two runs over the same context. The inner block destroys the
            // first before the second is built, so the layout can only travel through what was
            // stored.
            TFormMain form(ctx.desk());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The first start fits the screen.
            QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry().topLeft()));
            QVERIFY(form.width() <= form.screen()->availableGeometry().width());
            form.resize(900, 600);
            form.SplitterMain->setVisible(true);
            form.SplitterMain->setSizes({333, 555});
            // The close must be accepted, since it ends the first run.
            QVERIFY(form.close());
        }
        TFormMain again(ctx.desk());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(900, 600));
        again.SplitterMain->setVisible(true);
        // Only the first pane is compared, as the other takes whatever width the window leaves.
        QCOMPARE(again.SplitterMain->sizes().first(), 333);
    }

    void layoutFromDamagedSettingsFallsBackToScreen()
    {
        DeskTestContext ctx;
        QFile settings(ctx->SettingsFilePath);
        // Appending keeps the settings already in the file, so only the layout entries are
        // damaged.
        QVERIFY(settings.open(QIODevice::Append));
        settings.write("\n[Window]\nGeometry=!!not base64!!\nSplitter=AAAA\n");
        // Closing flushes the text to disk before the form is built and reads it.
        settings.close();
        TFormMain form(ctx.desk());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The limits are loose on purpose: the window has to be of usable size, not of one exact
        // size that would depend on the screen.
        QVERIFY(form.width() > 200 && form.height() > 150);
    }

    // The test below runs once for each row added here.
    void networkMenuFollowsTheTree_data() { TestDatabases::addEngineRows(); }
    void networkMenuFollowsTheTree()
    {
        DeskTestContext ctx;
        TV_SYSTEM_DATABASE(dbs, cs);
        // Points the program at the same database the test queries through cs, so changes made by
        // the menu can be checked with SQL.
        ScopedSystemDatabase systemDatabase(ctx.app(), cs);
        ScriptedDialogs dialogs;
        TFormMain form(ctx.desk());
        QMenu* menu = form.NetworkMenu;
        QVERIFY(!menu->menuAction()->isEnabled()); // offline

        form.EnterOnlineState();
        form.TreeViewMain->RebuildTree();
        QVERIFY(menu->menuAction()->isEnabled());
        auto item = [&](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
        // findChild gives null for a name that does not exist, so presence is checked before the
        // shortcuts are read.
        QVERIFY(item("MenuNewGroup1") && item("MenuRename1") && item("MenuGotoNextMachine1"));
        QCOMPARE(item("MenuNewGroup1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        QCOMPARE(item("MenuRename1")->shortcut(), QKeySequence(Qt::Key_F2));

        // The network node is the top of the tree: groups and machines can be added there, but the
        // node itself cannot be deleted, renamed or duplicated.
        QVERIFY(form.TreeViewMain->selectItem(form.TreeViewMain->networkNode()));
        // The menu is never opened here, so the signal is sent by hand to bring the items in line
        // with the selection.
        emit menu->aboutToShow();
        QVERIFY(item("MenuNewGroup1")->isEnabled());
        QVERIFY(item("MenuNewMachine1")->isEnabled());
        QVERIFY(!item("MenuDelete1")->isEnabled());
        QVERIFY(!item("MenuRename1")->isEnabled());
        QVERIFY(!item("MenuDuplicateMachine1")->isEnabled());

        const QString countGroups = QStringLiteral("SELECT COUNT(*) AS Value FROM Machine WHERE AType = -1");
        // The count is compared with its earlier value, so groups already in the database do no
        // harm.
        const int before = firstValue(cs, countGroups).toInt();
        item("MenuNewGroup1")->trigger();
        QCOMPARE(firstValue(cs, countGroups).toInt(), before + 1);

        // The new group is selected: it can be renamed and deleted, not given a copy.
        emit menu->aboutToShow();
        QVERIFY(item("MenuRename1")->isEnabled());
        QVERIFY(item("MenuDelete1")->isEnabled());
        QVERIFY(!item("MenuDuplicateMachine1")->isEnabled());
    }

    void saveKeySavesTheShownPage_data() { TestDatabases::addEngineRows(); }
    void saveKeySavesTheShownPage()
    {
        DeskTestContext ctx;
        TV_SYSTEM_DATABASE(dbs, cs);
        ScopedSystemDatabase systemDatabase(ctx.app(), cs);
        ScriptedDialogs dialogs;
        // The machine is inserted before the tree is rebuilt, so that its node exists when it is
        // selected. The type -2 in the row is the same one passed to selectNode below.
        const int id = int(SqlSession(cs).insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, "
                                                                "Port, ReaderID, ConnectionType) VALUES (0, -2, ?, 1, "
                                                                "3001, 1, 3)"),
                                                 {QStringLiteral("Gate")}));
        QVERIFY(id > 0);
        TFormMain form(ctx.desk());
        form.show();
        form.EnterOnlineState();
        form.TreeViewMain->RebuildTree();
        QVERIFY(form.TreeViewMain->selectNode(-2, id));

        QAction* save = form.findChild<QAction*>(QStringLiteral("SaveShortcut"));
        QVERIFY(save);
        QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));
        save->trigger(); // nothing changed: nothing to save, nothing asked
        QVERIFY(dialogs.asked.isEmpty());

        // The search starts at the page on top, so it also proves that selecting the node brought
        // up a page with the name field.
        auto* name = form.NotebookMain->currentWidget()->findChild<QLineEdit*>(QStringLiteral("bsSkinEditMachineName"));
        QVERIFY(name);
        name->setText(QStringLiteral("Front Gate"));
        // Setting the text from code must mark the page as changed just as typing would; otherwise
        // the next trigger would have nothing to save.
        QVERIFY(form.dataChanged());
        save->trigger();
        QVERIFY(!form.dataChanged());
        // The cleared flag alone does not prove a save, so the name is read back from the
        // database.
        QCOMPARE(firstValue(cs, QStringLiteral("SELECT Name AS Value FROM Machine WHERE ID = ?"), {id}),
                 QStringLiteral("Front Gate"));
    }

    void helpOpensTheShippedManual()
    {
        DeskTestContext ctx;
        ScriptedDialogs dialogs;
        TFormMain form(ctx.desk());
        const QString manual = QDir(ctx->ProgramFolder).filePath(QStringLiteral("Help/manual.md"));
        // Removes any manual the context may have provided, so the first click meets a missing
        // file.
        QFile::remove(manual);

        form.Help1Click();
        // Exactly one message is expected, naming the full path in the platform's own notation,
        // and no manual window may be left behind.
        QCOMPARE(
            dialogs.messageTexts(),
            QStringList{
                QStringLiteral("The operator's manual cannot be opened: %1").arg(QDir::toNativeSeparators(manual))});
        QVERIFY(!form.findChild<QDialog*>(QStringLiteral("FormManual")));

        // The Help folder may be missing as well, and opening a file for writing does not create
        // folders.
        QVERIFY(QDir().mkpath(QFileInfo(manual).absolutePath()));
        QFile file(manual);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Operator's manual\n\nStart the desk with **vanedesk**.\n");
        // The text must be on disk before the click that reads it.
        file.close();
        form.Help1Click();
        form.Help1Click(); // a second click raises the same window
        const QList<QDialog*> windows = form.findChildren<QDialog*>(QStringLiteral("FormManual"));
        // One window after two clicks shows that the second click did not build another.
        QCOMPARE(windows.size(), 1);
        const QString shown = windows.first()->findChild<QTextBrowser*>()->toPlainText();
        // The file has asterisks around the program's name and the expected text has none, so this
        // passes only when the Markdown is rendered rather than shown raw.
        QVERIFY2(shown.contains(QStringLiteral("Start the desk with vanedesk.")), qPrintable(shown));
    }
};

QTEST_MAIN(DeskConventionsTest)
#include "DeskConventionsTest.moc"
