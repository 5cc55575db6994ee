// In-place renames in the main window's tree: what is stored when a command
// moves the selection while the editor is still open, what a failed save does,
// and the page title after a rename.
#include "app/TFormMain.h"
#include "base/ProfileFile.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"

#include "DeskTestContext.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// What a modal message box does to the window under it: another window takes
// the focus, and events run (deferred deletions too).
void emulateModalBox()
{
    QWidget box;
    auto* field = new QLineEdit(&box);
    box.show();
    box.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class DeskRenameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_databases.start(); }
    void init();
    void cleanup();
    void renameOpenWhenCommandMovesSelection_data();
    void renameOpenWhenCommandMovesSelection();
    void caseOnlyRenameUpdatesPageTitle();

private:
    int addRow(int parent, int kind, const QString& name);
    QString storedName(int id) const;
    QLineEdit* startRename(int kind, int id);

    TestDatabases m_databases;
    std::unique_ptr<DeskTestContext> m_program;
    AppContext& app() { return m_program->app(); }
    const AppContext& app() const { return m_program->app(); }
    std::unique_ptr<TFormMain> m_form;
};

void DeskRenameTest::init()
{
    m_program = std::make_unique<DeskTestContext>();
    QString error;
    app().SystemConnectionString = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
    QVERIFY2(!app().SystemConnectionString.isEmpty(), qPrintable(error));
    ProfileFile(app().SettingsFilePath)
        .writeString(QStringLiteral("Database"), QStringLiteral("Main"), app().SystemConnectionString);
    m_form = std::make_unique<TFormMain>(m_program->desk());
    m_form->terminateApplication = [] { QFAIL("the program must not end"); };
    m_form->showLogonDialog = [](QString& name) {
        name = QStringLiteral("Ann");
        return true;
    };
}

void DeskRenameTest::cleanup()
{
    m_form.reset();
    m_program.reset();
}

int DeskRenameTest::addRow(int parent, int kind, const QString& name)
{
    const CreateMachineResult created =
        CreateMachineRow(app(), parent, kind, kind == nkGroup ? QStringLiteral("Group") : QStringLiteral("Machine"));
    if (!created.ok)
        return -1;
    SqlSession(app().SystemConnectionString)
        .exec(QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"), {name, created.newId});
    return created.newId;
}

QString DeskRenameTest::storedName(int id) const
{
    return ReadFirstFieldText(app().SystemConnectionString, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"),
                              QStringLiteral("Name"), {id});
}

// Logs on with the window shown and active, selects the node and opens its editor.
QLineEdit* DeskRenameTest::startRename(int kind, int id)
{
    m_form->show();
    m_form->TimerLogon->stop(); // the test logs on itself
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        return nullptr;
    m_form->LogonSequence();
    if (!m_form->TreeViewMain->selectNode(kind, id))
        return nullptr;
    m_form->TreeViewMain->Rename1Click();
    return m_form->TreeViewMain->findChild<QLineEdit*>();
}

void DeskRenameTest::renameOpenWhenCommandMovesSelection_data()
{
    QTest::addColumn<int>("editedKind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("saveFails");
    for (const char* command : {"toolbar Goto Next Machine", "F3", "Ctrl+G", "Ctrl+M"}) {
        QTest::addRow("group, %s", command) << int(nkGroup) << QString::fromLatin1(command) << false;
        QTest::addRow("group, %s, save fails", command) << int(nkGroup) << QString::fromLatin1(command) << true;
    }
    for (const char* command : {"toolbar Goto Next Machine", "F3", "Ctrl+M"})
        QTest::addRow("machine, %s", command) << int(nkMachine) << QString::fromLatin1(command) << false;
}

// The edited node's own row takes the new name; the node the command selects
// keeps its own, in the tree, in the page title and after Refresh. A save that
// fails shows its error once and the desk goes on.
void DeskRenameTest::renameOpenWhenCommandMovesSelection()
{
    QFETCH(int, editedKind);
    QFETCH(QString, command);
    QFETCH(bool, saveFails);
    const int plant = addRow(0, nkGroup, QStringLiteral("Plant"));
    const int front = addRow(plant, nkMachine, QStringLiteral("Front"));
    const int back = addRow(plant, nkMachine, QStringLiteral("Back"));
    const int edited = editedKind == nkGroup ? plant : front;
    const QString oldName = storedName(edited);
    ScriptedDialogs dialogs;
    QPointer<QLineEdit> editor = startRename(editedKind, edited);
    QVERIFY(editor);
    if (saveFails) {
        // The row went away behind the tree: the group's save cannot find it.
        QVERIFY(ExecuteSql(app().SystemConnectionString, QStringLiteral("DELETE FROM Machine WHERE ID=?"), {plant}));
        dialogs.whileShowingMessage = emulateModalBox;
    }
    const QStringList rowsBefore = {storedName(front), storedName(back)};

    editor->setText(QStringLiteral("West Hall"));
    // The keys go to the window while the editor has the focus (a key sent to
    // the editor itself would be released on an editor that is gone).
    if (command == QLatin1String("F3"))
        QTest::keyClick(m_form->TreeViewMain, Qt::Key_F3);
    else if (command == QLatin1String("Ctrl+G"))
        QTest::keyClick(m_form->TreeViewMain, Qt::Key_G, Qt::ControlModifier);
    else if (command == QLatin1String("Ctrl+M"))
        QTest::keyClick(m_form->TreeViewMain, Qt::Key_M, Qt::ControlModifier);
    else
        QTest::mouseClick(m_form->ButtonGotoNextMachine, Qt::LeftButton);
    QCoreApplication::processEvents();

    if (saveFails) {
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{QStringLiteral("Group with ID \"%1\" does not exist or its duplicated!").arg(plant)});
    } else {
        QVERIFY2(dialogs.messageTexts().isEmpty(), qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
        QCOMPARE(storedName(edited), QStringLiteral("West Hall"));
    }
    QTreeWidgetItem* selected = m_form->TreeViewMain->selectedNode();
    const TreeNodeTag tag = NetworkTreeView::tagOf(selected);
    QVERIFY(tag.identity != edited);
    const QString ownName = tag.identity == front                ? rowsBefore.at(0)
                            : tag.identity == back               ? rowsBefore.at(1)
                            : command == QLatin1String("Ctrl+G") ? QStringLiteral("Group %1").arg(tag.identity)
                                                                 : QStringLiteral("Machine %1").arg(tag.identity);
    QCOMPARE(storedName(tag.identity), ownName);
    QCOMPARE(selected->text(0), ownName);
    QCOMPARE(m_form->bsSkinStdLabelPage->text(), ownName);
    for (int id : {front, back})
        QVERIFY(id == edited || storedName(id) == rowsBefore.at(id == front ? 0 : 1));

    if (saveFails)
        return;
    m_form->TreeViewMain->Refresh1Click();
    QCOMPARE(m_form->TreeViewMain->findNode(editedKind, edited)->text(0), QStringLiteral("West Hall"));
    QCOMPARE(m_form->TreeViewMain->findNode(tag.kind, tag.identity)->text(0), ownName);
    QVERIFY(oldName != QStringLiteral("West Hall"));
}

void DeskRenameTest::caseOnlyRenameUpdatesPageTitle()
{
    const int plant = addRow(0, nkGroup, QStringLiteral("Plant"));
    ScriptedDialogs dialogs;
    QLineEdit* editor = startRename(nkGroup, plant);
    QVERIFY(editor);
    QCOMPARE(m_form->bsSkinStdLabelPage->text(), QStringLiteral("Plant"));
    editor->setText(QStringLiteral("PLANT"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_form->TreeViewMain->findNode(nkGroup, plant)->text(0), QStringLiteral("PLANT"));
    QCOMPARE(m_form->bsSkinStdLabelPage->text(), QStringLiteral("PLANT"));
    QCOMPARE(storedName(plant), QStringLiteral("Plant"));
    QVERIFY(dialogs.messageTexts().isEmpty());
}

QTEST_MAIN(DeskRenameTest)
#include "DeskRenameTest.moc"
