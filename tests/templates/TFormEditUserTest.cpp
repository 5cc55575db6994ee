// The record editor and the range dialog on both database engines: the save
// paths (a machine's row, every row of the employee after the question, the
// insert for an employee without templates), refused values that write
// nothing, the name-save warning, navigation with its question, the keys, the
// editor's own skin; the range dialog's refusals and its Enter keys.

#include "db/ConnectionPool.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EmployeeRecordStore.h"
#include "templates/TFormEditUser.h"
#include "templates/TFormEnterRange.h"

#include "EmployeeListFixture.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");
const QString kQuestion =
    QStringLiteral("Editing this template with will affect all Templates of the Employee ID \"5\"\r\n"
                   "Continue?");
const QString kModified = QStringLiteral("Current Record Modified, Save Changes ?");

template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// A system database with employee 5 on machines 3 and 4, and the lists of
// machine 4, of the whole backup and of names.
struct Editing {
    explicit Editing(const QString& cs) : ctx(cs), names(ctx.context())
    {
        addTemplate(cs, 5, 3, kT1, 1, 100, 0);
        addTemplate(cs, 5, 4, kT1, 1, 100, 0);
        addTemplate(cs, 6, 4, kT2, 2, 90, 1);
        addTemplate(cs, 7, 4, kT2, 2, 90, 1);
        addName(cs, 5, QStringLiteral("Ann"));
        names.OpenEmployeeNamesSource();
        lookup = [this](const QString& id) { return names.LookupEmployeeName(id); };
        LoadMachineTemplates(cs, 4, lookup, machineList.rows());
        machineList.rows().sortRows(ColEmployeeID, Qt::AscendingOrder);
        DuplicateTemplateLists duplicates;
        LoadAllTemplates(cs, lookup, backupList.rows(), duplicates);
        backupList.rows().sortRows(ColEmployeeID, Qt::AscendingOrder);
    }
    TestContext ctx;
    EmployeeNamesSource names;
    EmployeeNameLookup lookup;
    EmployeeListView machineList{EmployeeListKind::Templates, QStringLiteral("VSTMachineEmployees")};
    EmployeeListView backupList{EmployeeListKind::Templates, QStringLiteral("VirtualStringTreeTemplatesBackup")};
    EmployeeListView namesList{EmployeeListKind::Names, QStringLiteral("VirtualStringTreeNames")};
};

void setFields(TFormEditUser& editor, const QString& name, const QString& templ, int authority, const QString& reject,
               const QString& timeZone)
{
    child<QLineEdit>(editor, "bsSkinEditEmployeeName")->setText(name);
    child<QLineEdit>(editor, "bsSkinEditTemplate")->setText(templ);
    child<QComboBox>(editor, "bsSkinComboBoxAuthority")->setCurrentIndex(authority);
    child<QLineEdit>(editor, "bsSkinEditReject")->setText(reject);
    child<QLineEdit>(editor, "bsSkinEditTimeZone")->setText(timeZone);
}

QPushButton* button(TFormEditUser& editor, const char* name)
{
    return child<QPushButton>(editor, name);
}

} // namespace

class TFormEditUserTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase() { dbs.start(); }
    void cleanup() { ClosePooledConnections(); }

    void showsTheRecord_data() { TestDatabases::addEngineRows(); }
    void showsTheRecord()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Edit Employee Record"));
        QCOMPARE(child<QGroupBox>(editor, "bsSkinGroupBoxEmployee")->title(), QStringLiteral("5 - Ann"));
        QCOMPARE(child<QLineEdit>(editor, "bsSkinEditEmployeeName")->text(), QStringLiteral("Ann"));
        QVERIFY(child<QLineEdit>(editor, "bsSkinEditUserID")->isReadOnly());
        QCOMPARE(child<QLineEdit>(editor, "bsSkinEditTemplate")->maxLength(), 18);
        QCOMPARE(child<QComboBox>(editor, "bsSkinComboBoxAuthority")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>(editor, "bsSkinComboBoxAuthority")->itemText(5), QStringLiteral("5 - Security"));
        QCOMPARE(child<QLineEdit>(editor, "bsSkinEditReject")->text(), QStringLiteral("100"));
        QVERIFY(!button(editor, "bsSkinButtonApply")->isEnabled());
        QVERIFY(!button(editor, "bsSkinButtonCancel")->isEnabled());
        QVERIFY(!button(editor, "bsSkinButtonFirst")->isEnabled());
        QVERIFY(!button(editor, "bsSkinButtonPrevious")->isEnabled());
        QVERIFY(button(editor, "bsSkinButtonNext")->isEnabled());
        QCOMPARE(e.machineList.focusedRow(), 0);
        child<QLineEdit>(editor, "bsSkinEditReject")->setText("101");
        QVERIFY(button(editor, "bsSkinButtonApply")->isEnabled());
        QVERIFY(button(editor, "bsSkinButtonCancel")->isEnabled());
    }

    // A row of machine 4 changes only that machine's row, with no question.
    void saveMachineRow_data() { TestDatabases::addEngineRows(); }
    void saveMachineRow()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        setFields(editor, "  Ann Marie  ", "0a1b2c3d4e5f6071aa", 4, "120", "3");
        button(editor, "bsSkinButtonApply")->click();
        QVERIFY2(dialogs.asked.isEmpty(), qPrintable(dialogs.messageTexts().join('|')));
        QCOMPARE(templateRows(cs), (QStringList{"5/3:" + kT1 + ",1,100,0", "5/4:0A1B2C3D4E5F6071AA,4,120,3",
                                                "6/4:" + kT2 + ",2,90,1", "7/4:" + kT2 + ",2,90,1"}));
        QVERIFY(!button(editor, "bsSkinButtonApply")->isEnabled());
        const TUserNodeData& row = e.machineList.rows().row(0);
        QCOMPARE(row.Name, QStringLiteral("Ann Marie"));
        QCOMPARE(e.machineList.rows().cellText(0, 3), QStringLiteral("0A1B2C3D4E5F6071AA"));
        QCOMPARE(e.machineList.rows().cellText(0, 4), QStringLiteral("(4) Enrollment"));
        QCOMPARE(row.MachineID, QStringLiteral("4"));
        QCOMPARE(child<QGroupBox>(editor, "bsSkinGroupBoxEmployee")->title(), QStringLiteral("5 - Ann Marie"));
        QCOMPARE(ReadFirstFieldText(cs, "SELECT FullName FROM vEmployeeFullNames WHERE UserID=5", "FullName"),
                 QStringLiteral("Ann Marie"));
    }

    // Two desks: desk 1 raises the reject threshold of employee 5 on machine
    // 4; desk 2, whose list was read before, changes the time zone. Desk 2's
    // save asks, whether its editor opened before or after desk 1's save;
    // its answer decides, and the editor and the list follow what is stored.
    void saveOverAnotherDesksChangeAsks_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedRow");
        const QString desk1 = "5/4:" + kT1 + ",1,120,0";
        const QString desk2 = "5/4:" + kT1 + ",1,100,3";
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s, reload", engine) << e << true << int(MsgResult::Yes) << desk1;
            QTest::addRow("%s, overwrite", engine) << e << true << int(MsgResult::No) << desk2;
            QTest::addRow("%s, keep editing", engine) << e << true << int(MsgResult::Cancel) << desk1;
            QTest::addRow("%s, opened after, reload", engine) << e << false << int(MsgResult::Yes) << desk1;
        }
    }
    void saveOverAnotherDesksChangeAsks()
    {
        QFETCH(bool, openedBefore);
        QFETCH(int, answer);
        QFETCH(QString, storedRow);
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        EmployeeListView desk2List{EmployeeListKind::Templates, QStringLiteral("VSTMachineEmployees")};
        LoadMachineTemplates(cs, 4, e.lookup, desk2List.rows());
        desk2List.rows().sortRows(ColEmployeeID, Qt::AscendingOrder);
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult(answer)};
        std::unique_ptr<TFormEditUser> desk2;
        if (openedBefore)
            desk2 = std::make_unique<TFormEditUser>(desk2List, 0, e.ctx.context(), e.names);
        {
            TFormEditUser desk1(e.machineList, 0, e.ctx.context(), e.names);
            child<QLineEdit>(desk1, "bsSkinEditReject")->setText("120");
            QString error;
            QVERIFY2(desk1.SaveRecord(&error), qPrintable(error));
            // Its own next save is checked against what it stored.
            QVERIFY2(desk1.SaveRecord(&error), qPrintable(error));
            QVERIFY(dialogs.asked.isEmpty());
        }
        if (!openedBefore)
            desk2 = std::make_unique<TFormEditUser>(desk2List, 0, e.ctx.context(), e.names);
        QCOMPARE(child<QLineEdit>(*desk2, "bsSkinEditReject")->text(), QStringLiteral("100"));
        child<QLineEdit>(*desk2, "bsSkinEditTimeZone")->setText("3");
        QString error;
        QCOMPARE(desk2->SaveRecord(&error), MsgResult(answer) != MsgResult::Cancel);
        QCOMPARE(dialogs.messageTexts(), QStringList{EmployeeRecordChangedText(5)});
        QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNoCancel);
        QVERIFY(error.isEmpty());
        QVERIFY2(templateRows(cs).contains(storedRow), qPrintable(templateRows(cs).join('|')));
        QVERIFY(templateRows(cs).contains("5/3:" + kT1 + ",1,100,0"));
        if (MsgResult(answer) == MsgResult::Yes) {
            QCOMPARE(child<QLineEdit>(*desk2, "bsSkinEditReject")->text(), QStringLiteral("120"));
            QCOMPARE(child<QLineEdit>(*desk2, "bsSkinEditTimeZone")->text(), QStringLiteral("0"));
            QCOMPARE(desk2List.rows().row(0).Reject, QStringLiteral("120"));
            // Saved from the reloaded record, nothing is asked again.
            child<QLineEdit>(*desk2, "bsSkinEditTimeZone")->setText("3");
            QVERIFY2(desk2->SaveRecord(&error), qPrintable(error));
            QCOMPARE(dialogs.asked.size(), 1);
            QVERIFY(templateRows(cs).contains("5/4:" + kT1 + ",1,120,3"));
        }
    }

    // A row of the whole backup asks first, then changes every row of the employee.
    void saveBackupRow_data() { TestDatabases::addEngineRows(); }
    void saveBackupRow()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        ScriptedDialogs dialogs;
        const QStringList before = templateRows(cs);
        TFormEditUser editor(e.backupList, 0, e.ctx.context(), e.names);
        setFields(editor, "Ann", kT2, 0, "80", "2");
        dialogs.messageAnswers = {MsgResult::No};
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).text, kQuestion);
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Warning);
        QCOMPARE(dialogs.asked.at(0).buttons, MsgButtons::YesNo);
        QCOMPARE(templateRows(cs), before);
        QVERIFY(button(editor, "bsSkinButtonApply")->isEnabled());

        dialogs.messageAnswers = {MsgResult::Yes};
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(templateRows(cs).mid(0, 2), (QStringList{"5/3:" + kT2 + ",0,80,2", "5/4:" + kT2 + ",0,80,2"}));
        QCOMPARE(e.backupList.rows().row(0).MachineID, QStringLiteral("0"));
    }

    // An employee of the names list without any template gets a row of no machine.
    void saveEmployeeWithoutTemplates_data() { TestDatabases::addEngineRows(); }
    void saveEmployeeWithoutTemplates()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        QVERIFY(addName(cs, 88, QStringLiteral("\u674E\u5C0F\u9F8D")));
        EmployeeNamesLoader loader;
        QVERIFY(loader.LoadEmployeeNames(cs, EmployeeListNode::NotEnrolled, 0, e.namesList.rows(), {}));
        QCOMPARE(e.namesList.rows().count(), 1);
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes};
        TFormEditUser editor(e.namesList, 0, e.ctx.context(), e.names);
        QCOMPARE(child<QComboBox>(editor, "bsSkinComboBoxAuthority")->currentIndex(), -1);
        setFields(editor, "\u674E\u5C0F\u9F8D", kT1, -1, "70", "0");
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(templateRows(cs).last(), "88/0:" + kT1 + ",-1,70,0");
        QCOMPARE(e.namesList.rows().row(0).MachineID, QStringLiteral("0"));
        QCOMPARE(e.namesList.rows().row(0).Authority, QStringLiteral("-1"));
    }

    void refusedValuesWriteNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("reject");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QString>("error");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString en = QString::fromLatin1(engine);
            const auto row = [&](const char* name) { return &QTest::newRow(qPrintable(en + '/' + name)); };
            *row("17 characters") << en << "0A1B2C3D4E5F60718"
                                  << "1"
                                  << "1"
                                  << "Invalid Template Length!";
            *row("letter G") << en << "0A1B2C3D4E5F60718G"
                             << "1"
                             << "1"
                             << "Template contain invalid character \"G\"";
            *row("reject not a number") << en << kT1 << "1x"
                                        << "1"
                                        << "'1x' is not a valid integer value";
            *row("time empty") << en << kT1 << "1"
                               << ""
                               << "'' is not a valid integer value";
        }
    }
    void refusedValuesWriteNothing()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, templ);
        QFETCH(QString, reject);
        QFETCH(QString, timeZone);
        QFETCH(QString, error);
        Editing e(cs);
        const QStringList before = templateRows(cs);
        const TUserNodeData rowBefore = e.machineList.rows().row(0);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        setFields(editor, "Other", templ, 2, reject, timeZone);
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(dialogs.messageTexts(), QStringList{error});
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Error);
        QCOMPARE(templateRows(cs), before);
        QCOMPARE(e.machineList.rows().row(0).Name, rowBefore.Name);
        QVERIFY(button(editor, "bsSkinButtonApply")->isEnabled());
        QCOMPARE(ReadFirstFieldText(cs, "SELECT FullName FROM vEmployeeFullNames WHERE UserID=5", "FullName"),
                 QStringLiteral("Ann"));
    }

    // A database edited by hand: a row whose employee ID is no number.
    void rowWithoutNumericIdIsRefused()
    {
        QString error;
        const QString cs = dbs.systemDatabase("sqlite", &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        Editing e(cs);
        QVERIFY(addTemplate(cs, "x12", 4, kT1));
        LoadMachineTemplates(cs, 4, e.lookup, e.machineList.rows());
        e.machineList.rows().sortRows(ColEmployeeID, Qt::AscendingOrder);
        QCOMPARE(e.machineList.rows().row(0).UserID, QStringLiteral("x12"));
        const QStringList before = templateRows(cs);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        setFields(editor, "X", kT2, 1, "1", "1");
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(dialogs.messageTexts(), QStringList{"'x12' is not a valid integer value"});
        QCOMPARE(templateRows(cs), before);
    }

    // The record is stored but the name is not: the warning, and the name
    // field shows the name the source gave back (none).
    void nameSaveWarning_data() { TestDatabases::addEngineRows(); }
    void nameSaveWarning()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        QVERIFY(ExecuteSql(cs, "UPDATE SystemSettings SET AllowAppendNames=0"));
        QVERIFY(e.names.OpenEmployeeNamesSource().ok);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 1, e.ctx.context(), e.names); // employee 6, no name
        setFields(editor, "O'Hara \"Sr\"", kT1, 5, "10", "4");
        button(editor, "bsSkinButtonApply")->click();
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{"Template Successfully Modfied, But couldn't Modify Employee Name, Reason:\r\n"
                             "Insert New Name is not Allowed, Check your System Settings!"});
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Warning);
        QCOMPARE(templateRows(cs).at(2), "6/4:" + kT1 + ",5,10,4");
        QCOMPARE(child<QLineEdit>(editor, "bsSkinEditEmployeeName")->text(), QString());
        QCOMPARE(e.machineList.rows().row(1).Name, QString());
        QCOMPARE(e.machineList.rows().cellText(1, ColEmployeeName), QStringLiteral("6"));
        QVERIFY(!button(editor, "bsSkinButtonApply")->isEnabled());

        // Allowed: the name is stored as typed, quotes and all.
        QVERIFY(ExecuteSql(cs, "UPDATE SystemSettings SET AllowAppendNames=1"));
        QVERIFY(e.names.OpenEmployeeNamesSource().ok);
        dialogs.asked.clear();
        setFields(editor, "O'Hara \"Sr\"", kT1, 5, "10", "4");
        button(editor, "bsSkinButtonApply")->click();
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(ReadFirstFieldText(cs, "SELECT FullName FROM vEmployeeFullNames WHERE UserID=6", "FullName"),
                 QStringLiteral("O'Hara \"Sr\""));
        QCOMPARE(e.machineList.rows().row(1).Name, QStringLiteral("O'Hara \"Sr\""));
    }

    void navigation_data() { TestDatabases::addEngineRows(); }
    void navigation()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Editing e(cs);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        button(editor, "bsSkinButtonLast")->click();
        QCOMPARE(editor.currentRow(), 2);
        QCOMPARE(e.machineList.focusedRow(), 2);
        QVERIFY(!button(editor, "bsSkinButtonNext")->isEnabled());
        QVERIFY(!button(editor, "bsSkinButtonLast")->isEnabled());
        QVERIFY(button(editor, "bsSkinButtonPrevious")->isEnabled());
        button(editor, "bsSkinButtonFirst")->click();
        QCOMPARE(editor.currentRow(), 0);
        QVERIFY(dialogs.asked.isEmpty());

        // Unsaved changes: No drops them and moves on.
        const QStringList before = templateRows(cs);
        child<QLineEdit>(editor, "bsSkinEditReject")->setText("55");
        dialogs.messageAnswers = {MsgResult::No};
        button(editor, "bsSkinButtonNext")->click();
        QCOMPARE(dialogs.messageTexts(), QStringList{kModified});
        QCOMPARE(editor.currentRow(), 1);
        QCOMPARE(templateRows(cs), before);
        QCOMPARE(child<QLineEdit>(editor, "bsSkinEditReject")->text(), QStringLiteral("90"));

        // Yes with a refused value: the error, and the editor stays.
        dialogs.asked.clear();
        child<QLineEdit>(editor, "bsSkinEditTemplate")->setText("XYZ");
        dialogs.messageAnswers = {MsgResult::Yes};
        button(editor, "bsSkinButtonPrevious")->click();
        QCOMPARE(dialogs.messageTexts(), (QStringList{kModified, "Invalid Template Length!"}));
        QCOMPARE(editor.currentRow(), 1);

        // Yes with good values saves and moves.
        dialogs.asked.clear();
        child<QLineEdit>(editor, "bsSkinEditTemplate")->setText(kT1);
        dialogs.messageAnswers = {MsgResult::Yes};
        button(editor, "bsSkinButtonNext")->click();
        QCOMPARE(editor.currentRow(), 2);
        QCOMPARE(templateRows(cs).at(2), "6/4:" + kT1 + ",2,90,1");
    }

    void keys_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reject"); // stored afterwards
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString en = QString::fromLatin1(engine);
            QTest::newRow(qPrintable(en + "/Enter with changes saves and closes"))
                << en << true << int(Qt::Key_Return) << "77";
            QTest::newRow(qPrintable(en + "/Enter without changes closes"))
                << en << false << int(Qt::Key_Enter) << "100";
            QTest::newRow(qPrintable(en + "/Esc discards and closes")) << en << true << int(Qt::Key_Escape) << "100";
        }
    }
    void keys()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, change);
        QFETCH(int, key);
        QFETCH(QString, reject);
        Editing e(cs);
        ScriptedDialogs dialogs;
        TFormEditUser editor(e.machineList, 0, e.ctx.context(), e.names);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* edit = child<QLineEdit>(editor, "bsSkinEditReject");
        if (change)
            edit->setText("77");
        QTest::keyClick(edit, Qt::Key(key));
        QVERIFY(!editor.isVisible());
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(templateRows(cs).at(1), "5/4:" + kT1 + ",1," + reject + ",0");
        QCOMPARE(edit->text(), reject);
    }

    // The editor has no skin of its own: a skin switched while it is open
    // (dark labels to light ones on a dark panel) reaches it at once.
    void editorTakesTheProgramsSkin()
    {
        TestContext ctx;
        EmployeeNamesSource names(ctx);
        EmployeeListView list(EmployeeListKind::Templates, QStringLiteral("VSTMachineEmployees"));
        list.rows().appendRows({nodeData("1", "A", "2")});
        qApp->setStyleSheet(QStringLiteral("QDialog { background: #f4f8fc; } QLabel { color: #1b2a3a; }"));
        TFormEditUser editor(list, 0, ctx, names);
        editor.show();
        QCOMPARE(editor.styleSheet(), QString());
        auto* label = editor.findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x1b, 0x2a, 0x3a));
        qApp->setStyleSheet(QStringLiteral("QDialog { background: #25292e; } QLabel { color: #e3e7ec; }"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xe3, 0xe7, 0xec));
        qApp->setStyleSheet(QString());
    }

    void rangeDialogRefusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("To below From") << "20"
                                       << "10"
                                       << "Invalid Range Values!";
        QTest::newRow("equal") << "10"
                               << "10"
                               << "";
        QTest::newRow("From not a number") << "abc"
                                           << "10"
                                           << "'abc' is not a valid integer value";
        QTest::newRow("To empty") << "1"
                                  << ""
                                  << "'' is not a valid integer value";
        QTest::newRow("negative") << "-5"
                                  << "3"
                                  << "";
    }
    void rangeDialogRefusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, error);
        ScriptedDialogs dialogs;
        TFormEnterRange dialog(7, 42);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter User ID Range"));
        QCOMPARE(child<QLineEdit>(dialog, "bsSkinEditFromID")->text(), QStringLiteral("7"));
        QCOMPARE(child<QLineEdit>(dialog, "bsSkinEditToID")->text(), QStringLiteral("42"));
        QVERIFY(!child<QCheckBox>(dialog, "bsSkinCheckRadioBoxClearPrevious")->isChecked());
        QVERIFY(child<QPushButton>(dialog, "bsSkinButtonOK")->isDefault());
        dialog.show();
        child<QLineEdit>(dialog, "bsSkinEditFromID")->setText(from);
        child<QLineEdit>(dialog, "bsSkinEditToID")->setText(to);
        child<QCheckBox>(dialog, "bsSkinCheckRadioBoxClearPrevious")->setChecked(true);
        child<QPushButton>(dialog, "bsSkinButtonOK")->click();
        if (error.isEmpty()) {
            QVERIFY(dialogs.asked.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.range().from, from.toInt());
            QCOMPARE(dialog.range().to, to.toInt());
            QVERIFY(dialog.range().clearPrevious);
        } else {
            QCOMPARE(dialogs.messageTexts(), QStringList{error});
            QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Error);
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.result() != QDialog::Accepted);
        }
    }

    void rangeDialogEnterKeys()
    {
        TFormEnterRange dialog(1, 2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* from = child<QLineEdit>(dialog, "bsSkinEditFromID");
        QTRY_VERIFY(from->hasFocus());
        QTest::keyClick(from, Qt::Key_Return);
        QVERIFY(child<QLineEdit>(dialog, "bsSkinEditToID")->hasFocus());
        QTest::keyClick(child<QLineEdit>(dialog, "bsSkinEditToID"), Qt::Key_Return);
        QVERIFY(child<QPushButton>(dialog, "bsSkinButtonOK")->hasFocus());
        QVERIFY(dialog.isVisible());
        QTest::keyClick(child<QPushButton>(dialog, "bsSkinButtonOK"), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TFormEditUserTest)
#include "TFormEditUserTest.moc"
