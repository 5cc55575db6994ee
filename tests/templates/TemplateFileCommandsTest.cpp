// "Export Templates to File" and "Import Templates from File" as the operator
// meets them: the file dialogs, the question by page, the status texts, the
// progress window, the summaries, a stop, and the commands that end early.

#include "db/ConnectionPool.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/TemplateFileCommands.h"
#include "templates/TemplateFileReader.h"
#include "templates/TemplateProgress.h"
#include "templates/TemplateProgressWindow.h"

#include "EmployeeListFixture.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"
#include "TestFiles.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Template text that is stored and must reappear unchanged in the exported file.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");

// Records what the command shows; raises the stop flag at the given advance.
struct RecordedProgress final : TemplateProgress {
    QString caption;
    // Stays at -1 until begin is called, so a test can tell that a command ended before it started
    // any work.
    int maximum = -1;
    int advanced = 0;
    int stopAt = 0; // 0: never
    bool finished = false;
    void begin(const QString& text, int max) override
    {
        caption = text;
        maximum = max;
        advanced = 0;
    }
    void advance() override { ++advanced; }
    // Stays raised once the count reaches stopAt. With stopAt = 4 the first three steps pass and
    // the fourth reports the stop.
    bool stopRaised() const override { return stopAt > 0 && advanced >= stopAt; }
    void finish() override { finished = true; }
};

// The operator's working place without a main window: lists, frame and commands over one database.
// Each member is built from those declared above it, so the order of declaration must be kept.
struct Desk {
    explicit Desk(const QString& cs) : ctx(cs), frame(ctx.context()), names(ctx.context(), &frame)
    {
        names.OpenEmployeeNamesSource();
    }
    TestContext ctx;
    FakeDeskFrame frame;
    EmployeeNamesSource names;
    QWidget window;
    EmployeeLists lists{frame, names, &window};
    RecordedProgress progress;
    TemplateFileCommands commands{lists, frame, progress};

    // Selecting a node and loading its rows are separate calls, and the commands work on the
    // active list, so tests go through here first. The identity is the machine number on a machine
    // node.
    void show(EmployeeListNode node, int identity = 0)
    {
        lists.nodeSelected(node, identity);
        lists.ReloadActiveList();
    }
    // Picks the status lines out of everything the frame logged. Tests clear the log just before
    // the command, so that texts from loading the list do not mix in.
    QStringList statusTexts() const { return frame.log.filter(QStringLiteral("status:")); }
};

} // namespace

class TemplateFileCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    // Shared by all tests and data rows and deleted with this object, so files written by
    // different tests need different names.
    QTemporaryDir folder;

private slots:
    void initTestCase() { dbs.start(); }
    void cleanup() { ClosePooledConnections(); }

    void exportTickedRows_data() { TestDatabases::addEngineRows(); }
    void exportTickedRows()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(addTemplate(cs, 12, 4, kT1, 1, 0, 0));
        QVERIFY(addTemplate(cs, 20, 4, kT1, 1, 0, 0));
        // No template text and three different numbers: the exported line "30,,3,7,2" shows that
        // an empty field keeps its place and that the numbers keep their order.
        QVERIFY(addTemplate(cs, 30, 4, QString(), 3, 7, 2));
        Desk desk(cs);
        desk.show(EmployeeListNode::Machine, 4);
        EmployeeListModel& rows = desk.lists.VSTMachineEmployees().rows();
        QCOMPARE(rows.count(), 3);
        // Rows 0 and 2 are users 12 and 30. User 20 stays unticked and must be missing from both
        // the file and the status texts.
        rows.setChecked(0, true);
        rows.setChecked(2, true);

        const QString path = folder.filePath(QStringLiteral("export-%1.txt").arg(engine));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers << path;
        desk.frame.log.clear();
        desk.commands.ExportSelectedtoFile1Click();
        QCOMPARE(dialogs.asked.first().kind, AskedDialog::SaveFile);
        QCOMPARE(dialogs.asked.first().text, QStringLiteral("Save file"));
        QCOMPARE(dialogs.asked.first().detail, QStringLiteral("All files|*.*"));
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{QStringLiteral("OK, Selected Templates Exported to file: \r\n\"") + path + "\""});
        // The last, empty status text clears the line, so no "Please wait" remains after the
        // command.
        QCOMPARE(desk.statusTexts(), (QStringList{"status:Exporting Record \"12\" , Please wait ...",
                                                  "status:Exporting Record \"30\" , Please wait ...", "status:"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read in binary mode, so the line ends are compared exactly: CR LF after every line, the
        // last one included. The machine number is not part of the file.
        QCOMPARE(file.readAll(), QByteArray("12,0A1B2C3D4E5F607182,1,0,0\r\n30,,3,7,2\r\n"));

        // Cancel in the save dialog ends the command.
        ScriptedDialogs cancelled;
        desk.commands.ExportSelectedtoFile1Click();
        QCOMPARE(cancelled.asked.size(), 1);
        QCOMPARE(cancelled.messageTexts(), QStringList());
    }

    // The question by page, then the import, the reloaded list and the summary.
    void importByPage_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("listRows");
        // Question and summary differ by page but not by engine, so both engines get the same two
        // rows.
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: machine 9", engine)
                << QString::fromLatin1(engine) << int(EmployeeListNode::Machine)
                << "\" To the Templates Database of Machine \"9\" ?\r\n\r\nNote: This will update/replace the existing "
                   "Templates for this Machine"
                << "OK, (2) Templates Imported , (1) New , (1) Updated. with (1) Errors." << 2;
            QTest::addRow("%s: whole backup", engine)
                << QString::fromLatin1(engine) << int(EmployeeListNode::TemplatesBackup)
                << "\" To the Templates Database?\r\n\r\nNote: This will REPLACE the existing Templates for ALL "
                   "Machines"
                << "OK, (2) Templates Imported , (1) New , (2) Updated. with (1) Errors." << 2;
        }
    }
    void importByPage()
    {
        QFETCH(int, node);
        QFETCH(QString, question);
        QFETCH(QString, summary);
        QFETCH(int, listRows);
        TV_SYSTEM_DATABASE(dbs, cs);
        // User 12 is stored under two identities. On the page of machine 9 the line for 12 updates
        // one row; for the whole backup it updates both, hence "(2) Updated" there with the same
        // two lines imported.
        QVERIFY(addTemplate(cs, 12, 9, kT1));
        QVERIFY(addTemplate(cs, 12, -4, kT1));
        // The empty middle line is the one error in the summary. User 12 already exists and 30 is
        // new, which gives two imported lines.
        const QString path = WriteTestFile(folder, QStringLiteral("import.txt"),
                                           "12,111111111111111111,1,0,0\r\n\r\n30,111111111111111111,1,0,0\r\n");
        Desk desk(cs);
        desk.show(EmployeeListNode(node), 9);
        ScriptedDialogs dialogs;
        dialogs.fileAnswers << path;
        dialogs.messageAnswers << MsgResult::Yes;
        desk.frame.log.clear();
        desk.commands.ImportfromFile1Click();
        // The dialogs come in a fixed order: file selection, question, summary. The summary has a
        // warning icon here because one line failed.
        QCOMPARE(dialogs.asked.first().kind, AskedDialog::OpenFile);
        QCOMPARE(dialogs.asked.first().text, QStringLiteral("Open file"));
        QCOMPARE(dialogs.messageTexts(), (QStringList{QStringLiteral("Import File \"") + path + question, summary}));
        QCOMPARE(dialogs.asked.at(1).icon, MsgIcon::Warning);
        QCOMPARE(dialogs.asked.at(1).buttons, MsgButtons::YesNo);
        QCOMPARE(dialogs.asked.at(2).icon, MsgIcon::Warning);
        QCOMPARE(desk.progress.caption, QStringLiteral("Importing Templates ..."));
        // The maximum is the number of lines, the empty one included, and each line advances by
        // one whether or not it can be imported.
        QCOMPARE(desk.progress.maximum, 3);
        QCOMPARE(desk.progress.advanced, 3);
        QCOMPARE(desk.statusTexts(),
                 (QStringList{"status:Importing Record \"12,111111111111111111,1,0,0\" , Please wait ...",
                              "status:Importing Record \"\" , Please wait ...",
                              "status:Importing Record \"30,111111111111111111,1,0,0\" , Please wait ...", "status:"}));
        QCOMPARE(desk.lists.ActiveEmployeeList()->rows().count(), listRows);
    }

    void importStopped_data() { TestDatabases::addEngineRows(); }
    void importStopped()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QByteArray text;
        for (int user = 1; user <= 6; ++user)
            text += QByteArray::number(user) + ",0A1B2C3D4E5F607182,1,0,0\r\n";
        const QString path = WriteTestFile(folder, QStringLiteral("six.txt"), text);
        Desk desk(cs);
        desk.show(EmployeeListNode::Machine, 9);
        // The stop falls inside a batch. The fourth step sees it, so three lines have been read:
        // one full batch of 2 and a begun one with 1. All three must be stored.
        desk.commands.importBatchSize = 2;
        desk.progress.stopAt = 4;
        ScriptedDialogs dialogs;
        dialogs.fileAnswers << path;
        dialogs.messageAnswers << MsgResult::Yes;
        desk.commands.ImportfromFile1Click();
        // The question comes first and is skipped here. What remains is the interruption, shown as
        // an error, and a summary that counts only what was stored.
        QCOMPARE(dialogs.messageTexts().mid(1),
                 (QStringList{"Interrupted by the User!", "OK, (3) Templates Imported , (3) New , (0) Updated."}));
        QCOMPARE(dialogs.asked.at(2).icon, MsgIcon::Error);
        QCOMPARE(dialogs.asked.at(3).icon, MsgIcon::Information);
        QCOMPARE(templateRows(cs).size(), 3);
        QCOMPARE(desk.lists.VSTMachineEmployees().rows().count(), 3);
    }

    // The real progress window: its Cancel button, clicked by the operator
    // while the import runs, stops it; what was read until then is stored
    // and counted exactly.
    void cancelInTheProgressWindow_data() { TestDatabases::addEngineRows(); }
    void cancelInTheProgressWindow()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QByteArray text;
        for (int user = 1; user <= 3000; ++user)
            text += QByteArray::number(user) + ",0A1B2C3D4E5F607182,1,0,0\r\n";
        const QString path = WriteTestFile(folder, QStringLiteral("long.txt"), text);
        Desk desk(cs);
        desk.show(EmployeeListNode::TemplatesBackup);
        TemplateProgressWindow& window = desk.lists.progressWindow();
        // Desk's own commands report to the recorder, so a second object is built on the same
        // lists with the real window.
        TemplateFileCommands commands(desk.lists, desk.frame, window);
        commands.importBatchSize = 500;
        int valueAtCancel = -1;
        // A timer with interval 0 fires whenever the event loop runs, so the click can only happen
        // if the import lets events through while it works.
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            // The first condition limits this to one click. From 1234 lines on, two batches of 500
            // are already full, so the stop comes well into the import.
            if (valueAtCancel < 0 && window.isVisible() && window.value() >= 1234) {
                valueAtCancel = window.value();
                window.findChild<QPushButton*>(QStringLiteral("bsSkinButtonCancel"))->click();
            }
        });
        operatorHand.start(0);
        ScriptedDialogs dialogs;
        dialogs.fileAnswers << path;
        dialogs.messageAnswers << MsgResult::Yes;
        commands.ImportfromFile1Click();
        // Shows that the click really took place. Had the import run through without handling
        // events, the value would still be -1.
        QVERIFY(valueAtCancel >= 1234);
        QVERIFY(!window.isVisible());
        // The timer may hit at any line from 1234 on, so the expected count comes from the value
        // noted at the click. Cancel at 1234 means 1233 templates stored.
        const int stored = valueAtCancel - 1; // the line whose step saw the stop is not read
        QCOMPARE(dialogs.messageTexts().mid(1),
                 (QStringList{"Interrupted by the User!",
                              QStringLiteral("OK, (%1) Templates Imported , (%1) New , (0) Updated.").arg(stored)}));
        QCOMPARE(templateRows(cs).size(), stored);
        QCOMPARE(desk.lists.VirtualStringTreeTemplatesBackup().rows().count(), stored);
    }

    // Several early endings run on one desk, each with fresh dialogs so that its count starts at
    // zero. The check of the table at the end covers them all.
    void importEndsEarly()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString path = WriteTestFile(folder, QStringLiteral("one.txt"), "5,0A1B2C3D4E5F607182,1,0,0\r\n");
        Desk desk(cs);
        {
            // No list on the selected node: nothing is asked.
            ScriptedDialogs dialogs;
            desk.show(EmployeeListNode::Other);
            desk.commands.ImportfromFile1Click();
            desk.commands.ExportSelectedtoFile1Click();
            QCOMPARE(dialogs.asked.size(), 0);
        }
        desk.show(EmployeeListNode::TemplatesBackup);
        {
            ScriptedDialogs dialogs;
            dialogs.fileAnswers << folder.filePath(QStringLiteral("missing.txt"));
            desk.commands.ImportfromFile1Click();
            QCOMPARE(dialogs.messageTexts(),
                     QStringList{"File not found: \"" + folder.filePath(QStringLiteral("missing.txt")) + "\" !"});
            QCOMPARE(dialogs.asked.last().icon, MsgIcon::Error);
        }
        {
            ScriptedDialogs dialogs;
            dialogs.fileAnswers << path;
            dialogs.messageAnswers << MsgResult::No;
            desk.commands.ImportfromFile1Click();
            // The file dialog and the question, but no summary: No ends the command before the
            // progress begins.
            QCOMPARE(dialogs.asked.size(), 2);
            QCOMPARE(desk.progress.maximum, -1);
        }
        {
            // A folder exists but is not a file: refused before the question, nothing begun.
            ScriptedDialogs dialogs;
            dialogs.fileAnswers << folder.path();
            // This Yes must stay unused. It is there so that an import which did reach the
            // question would go on and be noticed.
            dialogs.messageAnswers << MsgResult::Yes;
            desk.commands.ImportfromFile1Click();
            QCOMPARE(dialogs.asked.size(), 2);
            QCOMPARE(dialogs.asked.at(1).icon, MsgIcon::Error);
            // Compared with the reader's own wording, so command and reader cannot drift apart.
            QCOMPARE(dialogs.asked.at(1).text, TemplateFileReader::notRegularText(folder.path()));
            QCOMPARE(desk.progress.maximum, -1);
        }
        QCOMPARE(templateRows(cs), QStringList());
    }
};

QTEST_MAIN(TemplateFileCommandsTest)
#include "TemplateFileCommandsTest.moc"
