// The main window as an operator meets it after the start-up check: logon into
// the online state, the unsaved-changes guard when leaving an edited page,
// save and discard, log off, rename of the root, and the auto-update setting.
#include "app/DeskApplication.h"
#include "app/OperationCommands.h"
#include "app/TFormMain.h"
#include "base/ProfileFile.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/GroupPage.h"
#include "network/MachinePage.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"
#include "templates/SystemSettingsPage.h"

#include "ControlByName.h"
#include "DeskTestContext.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

// init() gives each test function, and each row of a data-driven one, a new program context,
// database connection and form; m_databases alone lives for the whole run. The usual order inside
// a test is to add machine rows, put up ScriptedDialogs, log on, and then select nodes by kind and
// ID. Answers for message boxes are set before the step that raises them.
class DeskFrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void logonEntersOnlineStateAndShowsRoot();
    void cancelledLogonStaysOffline();
    void guardAnswersWhenLeavingEditedMachine_data();
    void guardAnswersWhenLeavingEditedMachine();
    void failingSaveInGuardKeepsSelection();
    void discardBringsBackStoredValues();
    void logOffWithChangesAsksFirst();
    void quittingWithChangesAsksFirst_data();
    void quittingWithChangesAsksFirst();
    void renamingRootStoresOrganizationName();
    void autoUpdateBoxIsSavedToSettingsFile();
    void operationsProposeTheMachinesOfTheSelection();

private:
    void logOn(const QString& name = QStringLiteral("Ann"));
    int addMachine(const QString& name);
    QTreeWidgetItem* nodeFor(int kind, int id);

    // Started once in initTestCase() and kept across the tests, since init() asks it for a
    // database each time.
    TestDatabases m_databases;
    // Declared before m_form so that it is destroyed after it, the same order cleanup() follows.
    std::unique_ptr<DeskTestContext> m_program;
    // Dereferences m_program, so it can be used just between init() and cleanup().
    AppContext& app() { return m_program->app(); }
    std::unique_ptr<TFormMain> m_form;
};

void DeskFrameTest::initTestCase()
{
    m_databases.start();
}

void DeskFrameTest::init()
{
    m_program = std::make_unique<DeskTestContext>();
    QString error;
    // An empty connection string is the sign of failure; error then carries the reason into the
    // test log.
    app().SystemConnectionString = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
    QVERIFY2(!app().SystemConnectionString.isEmpty(), qPrintable(error));
    // As the start-up check leaves it: the accepted database stored in the settings file.
    ProfileFile(app().SettingsFilePath)
        .writeString(QStringLiteral("Database"), QStringLiteral("Main"), app().SystemConnectionString);
    // Built last, so that the connection string and the stored database entry are in place before
    // the form can look for them.
    m_form = std::make_unique<TFormMain>(m_program->desk());
    // QFAIL returns from the lambda alone, so a call marks the test as failed while the rest of it
    // still runs. The hook is in force in the quit tests too, which therefore also show that
    // leaving by Exit or by closing the window does not go through it.
    m_form->terminateApplication = [] { QFAIL("the program must not end"); };
}

void DeskFrameTest::cleanup()
{
    // The form was built on the desk context that m_program owns, so it has to go first.
    m_form.reset();
    m_program.reset();
}

// Replaces the logon dialog by a hook that fills in the name and returns true for accepted, then
// runs the logon sequence directly. The name is captured by copy because the hook stays on the
// form after this call has returned.
void DeskFrameTest::logOn(const QString& name)
{
    m_form->showLogonDialog = [name](QString& operatorName) {
        operatorName = name;
        return true;
    };
    m_form->LogonSequence();
}

// Creates a machine under parent 0 and then overwrites its name by SQL, so that tests can compare
// with an exact name. Returns the new row's ID, or -1 when the row could not be created.
int DeskFrameTest::addMachine(const QString& name)
{
    const CreateMachineResult created = CreateMachineRow(app(), 0, nkMachine, QStringLiteral("Machine"));
    if (!created.ok)
        return -1;
    SqlSession session(app().SystemConnectionString);
    session.exec(QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"), {name, created.newId});
    return created.newId;
}

QTreeWidgetItem* DeskFrameTest::nodeFor(int kind, int id)
{
    return m_form->TreeViewMain->findNode(kind, id);
}

void DeskFrameTest::logonEntersOnlineStateAndShowsRoot()
{
    ScriptedDialogs dialogs;
    // A name with outer spaces and an apostrophe shows that logon neither trims nor alters it.
    logOn(QStringLiteral(" O'Hara "));
    QVERIFY(m_form->isOnline());
    // Two spaces follow the colon: one belongs to the label, the other is the first character of
    // the name.
    QCOMPARE(m_form->StatusPanel1->text(), QStringLiteral("Online:  O'Hara "));
    QCOMPARE(m_form->StatusPanel2->text(), QStringLiteral("Ready"));
    QVERIFY(!m_form->LogOn1->isEnabled());
    QVERIFY(m_form->LogOff1->isEnabled());
    QVERIFY(m_form->ChangePassword1->isEnabled());
    // The window is not shown in this test, so isVisible() would be false for its children in any
    // case; isHidden() tells whether the splitter itself is hidden.
    QVERIFY(!m_form->SplitterMain->isHidden());
    QCOMPARE(m_form->NotebookMain->currentIndex(), int(TFormMain::PageRoot));
    QCOMPARE(NetworkTreeView::tagOf(m_form->TreeViewMain->selectedNode()).kind, int(nkRoot));
    const ProfileFile settings(app().SettingsFilePath);
    QCOMPARE(settings.readString(QStringLiteral("Settings"), QStringLiteral("UserName"), QString()),
             QStringLiteral(" O'Hara "));
    QVERIFY2(dialogs.messageTexts().isEmpty(), qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
}

void DeskFrameTest::cancelledLogonStaysOffline()
{
    // Returning false stands for a cancelled dialog; the name is left untouched.
    m_form->showLogonDialog = [](QString&) { return false; };
    m_form->LogonSequence();
    QVERIFY(!m_form->isOnline());
    QVERIFY(m_form->LogOn1->isEnabled());
    QCOMPARE(m_form->StatusPanel1->text(), QStringLiteral("Off line"));
}

// "moved" tells whether the selection reaches the new node, "stored" what the database holds
// afterwards. The page edit turns Door into Gate, so Gate is expected in the database for Yes
// alone; No moves on but leaves Door.
void DeskFrameTest::guardAnswersWhenLeavingEditedMachine_data()
{
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("stored");
    QTest::newRow("cancel keeps the edits") << MsgResult::Cancel << false << "Door";
    QTest::newRow("no moves on without saving") << MsgResult::No << true << "Door";
    QTest::newRow("yes saves and moves on") << MsgResult::Yes << true << "Gate";
}

void DeskFrameTest::guardAnswersWhenLeavingEditedMachine()
{
    QFETCH(MsgResult, answer);
    QFETCH(bool, moved);
    QFETCH(QString, stored);
    const int machine = addMachine(QStringLiteral("Door"));
    ScriptedDialogs dialogs;
    logOn();
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, machine));
    QCOMPARE(m_form->NotebookMain->currentIndex(), int(TFormMain::PageMachine));
    QVERIFY(!control<QPushButton>(*m_form->m_machinePage, "ButtonSave")->isEnabled()); // filling the page is no edit

    // With the old name selected, typing replaces it and gives "Gate"; without this the keys would
    // be added to it.
    control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName")->selectAll();
    // Key events make the line edit emit textEdited as an operator's typing does, which setText()
    // would not.
    QTest::keyClicks(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName"), QStringLiteral("Gate"));
    QVERIFY(m_form->dataChanged());
    QVERIFY(control<QPushButton>(*m_form->m_machinePage, "ButtonSave")->isEnabled());
    QCOMPARE(control<QLabel>(*m_form->m_machinePage, "LabelStatus")->text(),
             QStringLiteral("Data Changed, Click on Save to Save Changes or Discard to Discard Them!"));

    dialogs.messageAnswers = {answer};
    // The result is not checked here because Cancel is expected to refuse the move. The system
    // settings node uses its kind as its ID as well.
    m_form->TreeViewMain->selectNode(nkSystemSettings, nkSystemSettings);
    // Being the first entry, this question also proves that logon and the first selection asked
    // nothing.
    QCOMPARE(dialogs.asked.first().text, QStringLiteral("Data Changed, Would you like to save the last changes? "));
    QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNoCancel);
    const int selectedKind = NetworkTreeView::tagOf(m_form->TreeViewMain->selectedNode()).kind;
    QCOMPARE(selectedKind, moved ? int(nkSystemSettings) : int(nkMachine));
    // After No the edits are given up without being stored, so the changed flag is cleared just as
    // it is after Yes.
    QCOMPARE(m_form->dataChanged(), !moved);
    if (!moved)
        QCOMPARE(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName")->text(), QStringLiteral("Gate"));
    // Read straight from the database, since the page and the tree could show a name that was not
    // saved.
    QCOMPARE(ReadFirstFieldText(app().SystemConnectionString, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"),
                                QStringLiteral("Name"), {machine}),
             stored);
    if (answer == MsgResult::Yes)
        QCOMPARE(nodeFor(nkMachine, machine)->text(0), QStringLiteral("Gate"));
}

void DeskFrameTest::failingSaveInGuardKeepsSelection()
{
    const int machine = addMachine(QStringLiteral("Door"));
    ScriptedDialogs dialogs;
    logOn();
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, machine));
    control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName")->selectAll();
    // Three spaces replace the name; a name of blanks counts as missing, which makes the save
    // fail.
    QTest::keyClicks(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName"), QStringLiteral("   "));
    QVERIFY(m_form->dataChanged());
    // This answers the guard's question; the error box comes after it.
    dialogs.messageAnswers = {MsgResult::Yes};
    m_form->TreeViewMain->selectItem(m_form->TreeViewMain->rootNode());
    // Two boxes in order: the question, then the reason why the save failed.
    QCOMPARE(dialogs.messageTexts().size(), 2);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Please provide Machine Name!"));
    QCOMPARE(dialogs.asked.last().icon, MsgIcon::Error);
    // A failed save works like Cancel: the machine stays selected and its edits stay pending, so
    // the name can be corrected.
    QCOMPARE(NetworkTreeView::tagOf(m_form->TreeViewMain->selectedNode()).kind, int(nkMachine));
    QVERIFY(m_form->dataChanged());
}

void DeskFrameTest::discardBringsBackStoredValues()
{
    const int machine = addMachine(QStringLiteral("Door"));
    ScriptedDialogs dialogs;
    logOn();
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, machine));
    // Nothing is selected first, so the text becomes "Door 2" and discarding has to take the
    // addition away again.
    QTest::keyClicks(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName"), QStringLiteral(" 2"));
    // A mouse click on a disabled button does nothing, so the button must be enabled before the
    // click means anything.
    QVERIFY(control<QPushButton>(*m_form->m_machinePage, "ButtonDiscard")->isEnabled());
    QTest::mouseClick(control<QPushButton>(*m_form->m_machinePage, "ButtonDiscard"), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName")->text(), QStringLiteral("Door"));
    // Putting the stored values back must not count as a new edit, or both buttons would stay
    // enabled.
    QVERIFY(!m_form->dataChanged());
    QVERIFY(!control<QPushButton>(*m_form->m_machinePage, "ButtonSave")->isEnabled());
    QVERIFY(!control<QPushButton>(*m_form->m_machinePage, "ButtonDiscard")->isEnabled());
}

// Two ways of leaving times three answers give six rows. The key x is typed after the old name,
// hence "Doorx" when the answer is Yes.
void DeskFrameTest::quittingWithChangesAsksFirst_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<QString>("stored");
    for (const bool byExit : {true, false}) {
        const char* way = byExit ? "Exit (Ctrl+Q)" : "window close";
        QTest::addRow("%s: cancel stays", way) << byExit << MsgResult::Cancel << "Door";
        QTest::addRow("%s: no quits without saving", way) << byExit << MsgResult::No << "Door";
        QTest::addRow("%s: yes saves and quits", way) << byExit << MsgResult::Yes << "Doorx";
    }
}

void DeskFrameTest::quittingWithChangesAsksFirst()
{
    QFETCH(bool, byExit);
    QFETCH(MsgResult, answer);
    QFETCH(QString, stored);
    const int machine = addMachine(QStringLiteral("Door"));
    ScriptedDialogs dialogs;
    logOn();
    // The window has to be shown, as its visibility is later the sign of whether the program was
    // left.
    m_form->show();
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, machine));
    QTest::keyClicks(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName"), QStringLiteral("x"));
    dialogs.messageAnswers = {answer};
    if (byExit) {
        // trigger() runs the action without any key press, so the shortcut is checked separately.
        QCOMPARE(m_form->Exit1->shortcut(), QKeySequence(QKeySequence::Quit));
        m_form->Exit1->trigger();
    } else {
        m_form->close();
    }
    // Comparing the whole list also proves that the question comes once, even if leaving passes
    // through more than one step that could ask it.
    QCOMPARE(dialogs.messageTexts(), QStringList{"Data Changed, Would you like to save the last changes? "});
    QCOMPARE(m_form->isVisible(), answer == MsgResult::Cancel);
    QCOMPARE(ReadFirstFieldText(app().SystemConnectionString, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"),
                                QStringLiteral("Name"), {machine}),
             stored);
}

void DeskFrameTest::logOffWithChangesAsksFirst()
{
    const int machine = addMachine(QStringLiteral("Door"));
    ScriptedDialogs dialogs;
    logOn();
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, machine));
    QTest::keyClicks(control<QLineEdit>(*m_form->m_machinePage, "bsSkinEditMachineName"), QStringLiteral("x"));
    // The same edited form is logged off twice: Cancel must leave it online, and the second
    // attempt, answered with No, must take it off line.
    dialogs.messageAnswers = {MsgResult::Cancel};
    m_form->LogOff1Click();
    QVERIFY(m_form->isOnline());
    dialogs.messageAnswers = {MsgResult::No};
    m_form->LogOff1Click();
    QVERIFY(!m_form->isOnline());
    QCOMPARE(m_form->StatusPanel1->text(), QStringLiteral("Off line"));
    QVERIFY(!m_form->ChangeSystemDatabase1->isVisible());
}

void DeskFrameTest::renamingRootStoresOrganizationName()
{
    ScriptedDialogs dialogs;
    logOn();
    QTreeWidgetItem* root = m_form->TreeViewMain->rootNode();
    // Calls the edit handler directly, without opening an editor in the tree. The outer spaces are
    // dropped, while the semicolon and the inner quotes must come through unchanged.
    m_form->TreeViewMain->TreeViewMainEdited(root, QStringLiteral("  Smith; \"Sons\" "));
    // The root's name is kept in SystemSettings, not in a Machine row.
    QCOMPARE(ReadFirstFieldText(app().SystemConnectionString,
                                QStringLiteral("SELECT OrganizationName FROM SystemSettings"),
                                QStringLiteral("OrganizationName")),
             QStringLiteral("Smith; \"Sons\""));
    QCOMPARE(m_form->bsSkinStdLabelPage->text(), QStringLiteral("Smith; \"Sons\""));
    QVERIFY2(dialogs.messageTexts().isEmpty(), qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
}

void DeskFrameTest::autoUpdateBoxIsSavedToSettingsFile()
{
    ScriptedDialogs dialogs;
    logOn();
    QVERIFY(m_form->TreeViewMain->selectNode(nkSystemSettings, nkSystemSettings));
    QCheckBox* box = m_form->m_systemSettingsPage->bsSkinCheckBoxAutoUpdate;
    // The box starts ticked here, so one click clears it and 0 is the value to expect in the file.
    QVERIFY(box->isChecked());
    box->click();
    QVERIFY(m_form->m_systemSettingsPage->ButtonSave->isEnabled());
    QTest::mouseClick(m_form->m_systemSettingsPage->ButtonSave, Qt::LeftButton);
    QVERIFY(!m_form->dataChanged());
    const ProfileFile settings(app().SettingsFilePath);
    // The default of -1 tells a missing entry apart from a stored 0.
    QCOMPARE(settings.readInteger(QStringLiteral("Settings"), QStringLiteral("AutoUpdate"), -1), 0);
}

void DeskFrameTest::operationsProposeTheMachinesOfTheSelection()
{
    const int door = addMachine(QStringLiteral("Door"));
    const int gate = addMachine(QStringLiteral("Gate"));
    ScriptedDialogs dialogs;
    logOn();
    OperationCommands& commands = *m_form->Operations;
    QStringList proposed;
    QString caption;
    // Takes the place of confirming and running an operation, and records what it would have acted
    // on. The locals are captured by reference, so the hook must not be called once this function
    // has returned.
    commands.confirmAndRun = [&](QAction* item, const QString&) {
        proposed = commands.TargetMachines;
        caption = item->text();
    };

    // Tree menu on a machine: that machine; the submenu is offered.
    QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, gate));
    // The popup handler is called directly, without opening the menu on screen.
    m_form->TreeViewMain->bsSkinPopupMenu1Popup();
    QVERIFY(control<QMenu>(*m_form->TreeViewMain, "bsSkinPopupMenu1")
                ->actions()
                .contains(control<QAction>(*m_form->TreeViewMain, "Functions1")));
    // Found by object name among the submenu's children, so renaming the action breaks this
    // lookup.
    QAction* calibrate = control<QMenu>(*m_form->TreeViewMain, "FunctionsMenu")
                             ->findChild<QAction*>(QStringLiteral("CalibrateMachines1"));
    QVERIFY(calibrate);
    calibrate->trigger();
    // Targets are IDs as text. Door exists too but is not selected, so it must not be in the list.
    QCOMPARE(proposed, QStringList{QString::number(gate)});
    QCOMPARE(caption, QStringLiteral("Calibrate Machine(s)"));

    // Group page button: exactly the ticked rows.
    QVERIFY(m_form->TreeViewMain->selectNode(nkNetwork, 0));
    QTreeWidget* list = control<QTreeWidget>(*m_form->m_groupPage, "VSTNetwork");
    // Rows are found by ID rather than by position, so the order of the list does not matter.
    // Ticking Door alone must leave out Gate, the machine targeted just before.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (GroupPage::rowData(list->topLevelItem(i)).identity == door)
            list->topLevelItem(i)->setCheckState(GroupPage::ColName, Qt::Checked);
    auto* groupBackupButton = m_form->findChild<QPushButton*>(QStringLiteral("bsSkinSpeedButton3"));
    QVERIFY(groupBackupButton);
    groupBackupButton->click();
    QCOMPARE(proposed, QStringList{QString::number(door)});
    QCOMPARE(caption, QStringLiteral("Download ALL Templates"));

    // Page menu on the Templates Backup page belongs to a machine.
    proposed.clear();
    QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
    auto* pageMenu = m_form->findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu2"));
    QVERIFY(pageMenu);
    QAction* pageInformationItem = pageMenu->findChild<QAction*>(QStringLiteral("DownloadMachineInformation2"));
    QVERIFY(pageInformationItem);
    // The handler receives the menu item as its argument. With no machine selected it has to show
    // the message and stop before the hook.
    commands.CalibrateMachines2Click(pageInformationItem);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("This action belongs to Machine!"));
    QVERIFY(proposed.isEmpty());
}

// Written out because the application object must be a DeskApplication. It is created before the
// test object and so outlives it; the exit code is the result of qExec, zero when all tests pass.
int main(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    DeskFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeskFrameTest.moc"
