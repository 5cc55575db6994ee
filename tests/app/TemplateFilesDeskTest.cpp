// Template files from the main window's list menu, on both database engines:
// two ticked employees of one machine exported and imported into another
// machine twice (new, then updated), and the file read into the whole
// backup from the Templates Backup page.

#include "app/TFormMain.h"
#include "db/ConnectionPool.h"
#include "network/NetworkTreeView.h"
#include "network/TreeNodeTag.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/TemplateProgressWindow.h"

#include "../operations/EmulatedMachines.h"
#include "../templates/EmployeeListFixture.h"
#include "DeskTestContext.h"
#include "LoggedOnDesk.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using namespace tv;
using namespace tv::test;

class TemplateFilesDeskTest : public QObject {
    Q_OBJECT
    TestDatabases m_databases;
    // One folder for the whole test class, so the export file's name carries the engine to keep
    // the two runs apart.
    QTemporaryDir m_folder;
    std::unique_ptr<DeskTestContext> m_program;
    std::unique_ptr<TFormMain> m_form;

    EmployeeLists& lists() { return m_form->employeeLists(); }
    QAction* listItem(ListMenuEntry entry) { return lists().functionMenu().entry(entry); }

    // Called after the machine and template rows are inserted and the dialogs are scripted, so the
    // logon already finds both.
    void logOn(const QString& cs)
    {
        m_program = std::make_unique<DeskTestContext>();
        m_form = LoggedOnDesk(*m_program, cs);
    }

private slots:
    void initTestCase() { m_databases.start(); }
    void cleanup()
    {
        m_form.reset();
        m_program.reset();
        // Comes last, when the form and the program that use the connections are gone, so the next
        // engine's run starts with none left open.
        ClosePooledConnections();
    }

    void roundTripThroughTheMenu_data() { TestDatabases::addEngineRows(); }
    void roundTripThroughTheMenu()
    {
        // Brings cs and engine into scope for the current data row.
        TV_SYSTEM_DATABASE(m_databases, cs);
        const int door = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Door"), 1);
        const int gate = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Gate"), 2);
        // Door gets employees 12, 30 and 44. Only the first two rows are ticked below, so the
        // third shows whether the export keeps to the ticked ones.
        QVERIFY(addTemplate(cs, 12, door, QStringLiteral("0A1B2C3D4E5F607182"), 1, 0, 0));
        QVERIFY(addTemplate(cs, 30, door, QStringLiteral("111111111111111111"), 3, 0, 0));
        QVERIFY(addTemplate(cs, 44, door, QStringLiteral("222222222222222222"), 3, 0, 0));
        const QString file = m_folder.filePath(QStringLiteral("door-%1.txt").arg(engine));
        ScriptedDialogs dialogs;
        logOn(cs);

        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, door));
        EmployeeListModel& doorRows = lists().VSTMachineEmployees().rows();
        QCOMPARE(doorRows.count(), 3);
        doorRows.setChecked(0, true);
        doorRows.setChecked(1, true);
        // Answers are queued before the trigger, because the dialogs are asked for while trigger()
        // runs.
        dialogs.fileAnswers << file;
        listItem(ListMenuEntry::ExportTemplates)->trigger();
        QCOMPARE(dialogs.messageTexts().last(),
                 QStringLiteral("OK, Selected Templates Exported to file: \r\n\"") + file + "\"");

        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, gate));
        // The same file goes in twice. Gate starts empty, so the first pass adds two templates;
        // the second finds both and updates them, which is why the row count stays 2 in both
        // passes.
        for (const char* summary : {"OK, (2) Templates Imported , (2) New , (0) Updated.",
                                    "OK, (2) Templates Imported , (0) New , (2) Updated."}) {
            dialogs.fileAnswers << file;
            dialogs.messageAnswers << MsgResult::Yes;
            listItem(ListMenuEntry::ImportTemplates)->trigger();
            // Each pass adds two messages, the question and then the summary, so the last two
            // belong to this pass.
            QCOMPARE(
                dialogs.messageTexts().mid(dialogs.messageTexts().size() - 2),
                (QStringList{QStringLiteral("Import File \"%1\" To the Templates Database of Machine \"%2\" ?\r\n\r\n"
                                            "Note: This will update/replace the existing Templates for this Machine")
                                 .arg(file, QStringLiteral("Gate")), // the machine's name, not its ID
                             QString::fromLatin1(summary)}));
            QCOMPARE(lists().VSTMachineEmployees().rows().count(), 2);
            // The progress window must be hidden and the status text cleared when the command
            // returns, not some time later.
            QVERIFY(!lists().progressWindow().isVisible());
            QCOMPARE(m_form->StatusPanel2->text(), QString());
        }

        // Into the whole backup: employee 12's rows on both machines are rewritten.
        QVERIFY(m_form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        dialogs.fileAnswers << file;
        dialogs.messageAnswers << MsgResult::Yes;
        listItem(ListMenuEntry::ImportTemplates)->trigger();
        // The file's two templates each have a row on Door and on Gate, so 2 read give 2 x 2 = 4
        // updated. Employee 44 is not in the file and is not counted.
        QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("OK, (2) Templates Imported , (0) New , (4) Updated."));
        // Three rows on Door and two on Gate: the import into the whole backup has added none.
        QCOMPARE(templateRows(cs).size(), 5);
    }
};

QTEST_MAIN(TemplateFilesDeskTest)
#include "TemplateFilesDeskTest.moc"
