// The System Settings page on both database engines: loading (with an empty
// settings table), saving, the radio-button enabling, "Change Source", the
// " Excel Source" preset and the two "Test" buttons with their questions.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/SpreadsheetSource.h"
#include "templates/SystemSettingsPage.h"

#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace tv;

namespace {

// Put as the password into source strings, so the tests can look for it in shown texts and also
// prove that the stored source keeps it.
const QString kSecret = QStringLiteral("s3cret-pw");

// The column name is pasted into the SQL text, so pass only fixed names. Without a WHERE or ORDER
// BY the answer means something only while SystemSettings holds one row; the test with two rows
// counts matching rows instead.
QString settingText(const QString& cs, const QString& column)
{
    return ReadFirstFieldText(cs, QStringLiteral("SELECT %1 FROM SystemSettings").arg(column), column);
}

// The page with a frame that enables "&Save" while the page is changed, as the main window does.
struct PageFixture {
    // Members are built in the order they are declared, so frame and names exist before page takes
    // them. The handlers touch the page's buttons, so they are connected in the body, once page is
    // complete.
    explicit PageFixture(AppContext& context) : frame(context), names(context) { connectFrame(); }
    test::FakeDeskFrame frame;
    EmployeeNamesSource names;
    SystemSettingsPage page{frame, names};
    QStringList editorCalls;
    // No value stands for an editor closed with Cancel, which is also the state of a new fixture.
    std::optional<QString> editorAnswer;

    // The handlers capture this, so a fixture must stay where it was built and must not be copied
    // or moved.
    void connectFrame()
    {
        frame.changedState = [this](bool changed) {
            page.ButtonSave->setEnabled(changed);
            page.ButtonDiscard->setEnabled(changed);
        };
        // Saving runs in two steps: the frame writes its own settings first, then the page writes
        // the SystemSettings row. The result and the error text come from the second step alone.
        frame.savePage = [this](QString* error) {
            frame.WriteSettings();
            return page.SaveSystemSettings(error);
        };
        // Stands in for the connection string editor. It notes the text the page hands over and
        // returns the prepared answer, so no window waits for input.
        page.editConnectionString = [this](QWidget*, const QString& current) {
            editorCalls << current;
            return editorAnswer;
        };
    }

    // Labels are listed along with the edits and buttons, because they are greyed together. A
    // control added to the external part of the page has to be added here too, or the enabling
    // tests will not notice it.
    QList<QWidget*> externalControls() const
    {
        return {page.bsSkinEditEmployeesSource,    page.bsSkinButtonChangeEmployeesDataSource,
                page.bsSkinButtonExcelSource,      page.bsSkinButtonTestConnection,
                page.bsSkinButtonTestPunchesTable, page.bsSkinStdLabelNamesTable,
                page.bsSkinEditNamesTable,         page.bsSkinStdLabelFieldFullName,
                page.bsSkinEditFieldFullName,      page.bsSkinStdLabelFieldUserID,
                page.bsSkinEditFieldUserID,        page.bsSkinStdLabelConfigureSource};
    }
    // True only if all the listed controls are in the expected state. A mixture fails for both
    // arguments, so externalEnabled(false) is a stronger statement than !externalEnabled(true).
    bool externalEnabled(bool expected) const
    {
        for (QWidget* widget : externalControls())
            if (widget->isEnabled() != expected)
                return false;
        return true;
    }
};

} // namespace

// The context is shared by the tests. Those that load settings point it at their own database
// through ScopedSystemDatabase, except the last one, which builds a separate context.
class TSystemSettingsPageTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    test::TestDatabases dbs;

    // An SQLite database with the table Staff (Badge, Person).
    QString externalSource()
    {
        QString error;
        const QString cs = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
        // The table and column names match the mapping that testButtons writes to the settings, so
        // a query through that mapping finds this row.
        ExecuteSql(cs, QStringLiteral("CREATE TABLE Staff (Badge INTEGER, Person TEXT)"));
        ExecuteSql(cs, QStringLiteral("INSERT INTO Staff VALUES (1, 'Ann')"));
        return cs;
    }

private slots:
    void initTestCase() { dbs.start(); }
    // Qt Test calls this after each test function and each data row, so no pooled connection is
    // carried over into the next row's database.
    void cleanup() { ClosePooledConnections(); }

    // Blanks at either end of a caption are part of the comparison, so trimming a text on the page
    // makes this test fail.
    void captions()
    {
        PageFixture f(ctx);
        QCOMPARE(f.page.bsSkinPageControlSettings->tabText(0), QStringLiteral("General "));
        QCOMPARE(f.page.bsSkinPageControlSettings->tabText(1), QStringLiteral("Source of Employee Names"));
        QCOMPARE(f.page.bsSkinCheckBoxAllowAppendNamesExt->text(),
                 QStringLiteral("Allow Insert New Employee Names (for External Database) "));
        QCOMPARE(f.page.bsSkinCheckRadioBoxUseNames->text(),
                 QStringLiteral("Use External Database as the source of \"Employee Names\""));
        QCOMPARE(f.page.bsSkinCheckRadioBoxDoNotUseNames->text(), QStringLiteral("Use the same Database "));
        QCOMPARE(f.page.bsSkinButtonExcelSource->text(), QStringLiteral(" Excel Source"));
        QCOMPARE(f.page.bsSkinGroupBoxMapping->title(), QStringLiteral("Table Name and Fields Mapping "));
        QCOMPARE(f.page.ButtonSave->text(), QStringLiteral("&Save"));
        QCOMPARE(f.page.ButtonDiscard->text(), QStringLiteral("&Discard"));
    }

    void loadIntoEmptyTableAddsTheRow_data() { test::TestDatabases::addEngineRows(); }
    void loadIntoEmptyTableAddsTheRow()
    {
        // The macro brings cs into scope, a system database on the engine named by the current
        // data row.
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM SystemSettings")));
        PageFixture f(ctx);
        QString error;
        // Saving needs an existing row and does not insert one. With the table emptied it returns
        // false and reports why; the row is added by the load below, after which the same call
        // succeeds.
        QVERIFY(!f.page.SaveSystemSettings(&error));
        QCOMPARE(error, QStringLiteral("System Settings table is empty!"));

        QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));

        QCOMPARE(f.frame.readSettings, 1);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 1);
        QCOMPARE(settingText(ctx->SystemConnectionString, "UseEmployeesSource"), QStringLiteral("0"));
        QVERIFY(f.page.bsSkinCheckRadioBoxDoNotUseNames->isChecked());
        QVERIFY(f.externalEnabled(false));
        // Loading fills the controls, but that must not count as an edit, or the page would offer
        // to save right after it opens.
        QCOMPARE(f.frame.changed, 0);
        QVERIFY2(f.page.SaveSystemSettings(&error), qPrintable(error));
    }

    void loadAndSave_data() { test::TestDatabases::addEngineRows(); }
    void loadAndSave()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const QString source = "Provider=PostgreSQL;Host=db;Database=hr;User ID=u;Password=" + kSecret;
        QVERIFY(ExecuteSql(cs,
                           QStringLiteral("UPDATE SystemSettings SET UseEmployeesSource=1, EmployeesSource=?, "
                                          "NamesTable='Staff', Field_UserID='Badge', Field_FullName='Person', "
                                          "AllowAppendNames=0, AllowAppendNamesExt=1"),
                           {source}));
        PageFixture f(ctx);
        // This value lives in the frame and not in the SystemSettings table. It is set before the
        // load, so the unchecked box further down shows that loading copies it from the frame.
        f.frame.values.AutoCheckUpdates = false;
        QString error;
        QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));

        QCOMPARE(f.frame.changed, 0);
        QVERIFY(f.page.bsSkinCheckRadioBoxUseNames->isChecked());
        QVERIFY(f.externalEnabled(true));
        QCOMPARE(f.page.employeesSource(), source);
        // Checked apart from the masked text below: comparing with MaskConnectionString alone
        // would still pass if the mask itself let the password through.
        QVERIFY(!f.page.bsSkinEditEmployeesSource->text().contains(kSecret));
        QCOMPARE(f.page.bsSkinEditEmployeesSource->text(), MaskConnectionString(source));
        QCOMPARE(f.page.bsSkinEditNamesTable->text(), QStringLiteral("Staff"));
        QCOMPARE(f.page.bsSkinEditFieldUserID->text(), QStringLiteral("Badge"));
        QCOMPARE(f.page.bsSkinEditFieldFullName->text(), QStringLiteral("Person"));
        QVERIFY(!f.page.bsSkinCheckBoxAllowAppendNames->isChecked());
        QVERIFY(f.page.bsSkinCheckBoxAllowAppendNamesExt->isChecked());
        QVERIFY(!f.page.bsSkinCheckBoxAutoUpdate->isChecked());
        QVERIFY(f.names.settings().AllowInsertNamesExt);

        // Every control marks the page; the odd table name is stored as typed.
        const QString oddTable = QStringLiteral("Sta'ff; DROP TABLE Machine -- \u00e9");
        // The name holds a quote, a semicolon, a comment mark and a non-ASCII letter, so it comes
        // back unchanged only if saving treats it as data and not as part of the statement.
        f.page.bsSkinEditNamesTable->setText(oddTable);
        f.page.bsSkinCheckBoxAllowAppendNames->setChecked(true);
        f.page.bsSkinCheckBoxAutoUpdate->setChecked(true);
        f.page.bsSkinCheckRadioBoxDoNotUseNames->click();
        // One text change, two check boxes and one radio click make 4. The click flips both radio
        // buttons but must count once.
        QCOMPARE(f.frame.changed, 4);
        // Nothing has been saved at this point, so the check box passes its value to the frame as
        // soon as it changes.
        QVERIFY(f.frame.values.AutoCheckUpdates);
        QVERIFY2(f.page.SaveSystemSettings(&error), qPrintable(error));

        QCOMPARE(settingText(ctx->SystemConnectionString, "NamesTable"), oddTable);
        // The full string is stored, password included, although the edit shows only the masked
        // form. Switching to the same database clears the use flag but keeps the source for later.
        QCOMPARE(settingText(ctx->SystemConnectionString, "EmployeesSource"), source);
        QCOMPARE(settingText(ctx->SystemConnectionString, "UseEmployeesSource"), QStringLiteral("0"));
        QCOMPARE(settingText(ctx->SystemConnectionString, "AllowAppendNames"), QStringLiteral("1"));
        QCOMPARE(settingText(ctx->SystemConnectionString, "AllowAppendNamesExt"), QStringLiteral("1"));
        QVERIFY(f.names.settings().AllowInsertNames);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 0);
        // A count of zero alone could hide a missing table, so the query must succeed as well.
        QVERIFY(ExecuteSql(cs, QStringLiteral("SELECT * FROM Machine")));
    }

    // A second SystemSettings row is neither shown nor changed by the page.
    void secondSettingsRowIsLeftAlone_data() { test::TestDatabases::addEngineRows(); }
    void secondSettingsRowIsLeftAlone()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // This row differs from the first in its use flag and table name, so loading it by mistake
        // would show up in the radio button or in the edit.
        QVERIFY(ExecuteSql(cs,
                           QStringLiteral("INSERT INTO SystemSettings (OrganizationName, UseEmployeesSource, "
                                          "NamesTable, AllowAppendNames) VALUES ('Second', 1, 'Other', 1)")));
        PageFixture f(ctx);
        QString error;
        // One round would not be enough. PostgreSQL writes an updated row as a new version, so a
        // read without a fixed order may return the other row first after a save. Repeating load,
        // save and load shows that the page stays with the same row.
        for (const char* table : {"Staff", "People", "Badges"}) {
            QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));
            QVERIFY(f.page.bsSkinCheckRadioBoxDoNotUseNames->isChecked());
            f.page.bsSkinEditNamesTable->setText(QString::fromLatin1(table));
            QVERIFY2(f.page.SaveSystemSettings(&error), qPrintable(error));
            QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));
            QCOMPARE(f.page.bsSkinEditNamesTable->text(), QString::fromLatin1(table));
        }
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings WHERE NamesTable='Badges'")), 1);
        QCOMPARE(CountRows(cs,
                           QStringLiteral("SELECT * FROM SystemSettings WHERE OrganizationName='Second' AND "
                                          "NamesTable='Other' AND UseEmployeesSource=1 AND AllowAppendNames=1")),
                 1);
    }

    // No settings are loaded here, so the controls start disabled from the page's construction
    // alone. Each click flips two radio buttons but adds one change.
    void radioButtonsEnableTheExternalControls()
    {
        PageFixture f(ctx);
        QVERIFY(f.externalEnabled(false));
        f.page.bsSkinCheckRadioBoxUseNames->click();
        QVERIFY(f.externalEnabled(true));
        QCOMPARE(f.frame.changed, 1);
        f.page.bsSkinCheckRadioBoxDoNotUseNames->click();
        QVERIFY(f.externalEnabled(false));
        QCOMPARE(f.frame.changed, 2);
    }

    void changeSource_data()
    {
        QTest::addColumn<QString>("answer"); // "ext": a reachable source; "" cancelled
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message"); // "warning": the connection warning
        QTest::newRow("cancelled") << "" << false << "";
        // The fixed beginning is 33 characters long, so 33 + 223 gives 256, one more than the
        // longest string accepted.
        QTest::newRow("256 characters") << QString("Provider=SQLite;Data Source=/tmp/") + QString(256 - 33, 'x')
                                        << false << "Length of Connection String exceeds 255!";
        QTest::newRow("unreachable") << "Provider=SQLite;Data Source=/nonexistent/dir/names.db;Password=" + kSecret
                                     << false << "warning";
        QTest::newRow("reachable") << "ext" << true << "";
    }
    void changeSource()
    {
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        QFETCH(QString, message);
        // The address of the reachable database exists only once it has been created, so the data
        // row carries a marker that is replaced here.
        if (answer == QLatin1String("ext"))
            answer = externalSource();
        PageFixture f(ctx);
        test::ScriptedDialogs dialogs;
        f.editorAnswer = answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
        // Clicking a disabled button does nothing in Qt, so the external source is chosen first.
        // That choice marks the page as changed, and the state and counter are reset so that only
        // the effect of "Change Source" is measured.
        f.page.bsSkinCheckRadioBoxUseNames->click();
        f.frame.MarkDataSaved();
        f.frame.changed = 0;

        f.page.bsSkinButtonChangeEmployeesDataSource->click();

        QCOMPARE(f.editorCalls, QStringList{QString()});
        // A cancelled, overlong or unreachable answer leaves the previous source in place, here an
        // empty one, and does not mark the page.
        QCOMPARE(f.page.employeesSource(), taken ? answer : QString());
        QCOMPARE(f.frame.changed, taken ? 1 : 0);
        if (message.isEmpty()) {
            QVERIFY(dialogs.asked.isEmpty());
        } else if (message == QLatin1String("warning")) {
            QCOMPARE(dialogs.asked.size(), 1);
            QCOMPARE(dialogs.asked.front().icon, MsgIcon::Warning);
            // The error part comes from the database library and varies, so only the beginning is
            // compared. The whole text is then searched for the password, since that part might
            // repeat the connection string.
            const QString text = dialogs.asked.front().text;
            QVERIFY2(text.startsWith("Failed to open Connection String \"" + MaskConnectionString(answer)
                                     + "\" !\r\nError Message: "),
                     qPrintable(text));
            QVERIFY(!text.contains(kSecret));
        } else {
            QCOMPARE(dialogs.messageTexts(), QStringList{message});
            QCOMPARE(dialogs.asked.front().icon, MsgIcon::Error);
        }
    }

    void testButtons_data()
    {
        QTest::addColumn<bool>("queryTest");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message"); // "warning": the connection warning
        QTest::newRow("connection ok") << false << "Staff" << true << "Connection Succeeded!";
        QTest::newRow("connection fails") << false << "Staff" << false << "warning";
        // With nothing to save, the message has only an OK button. The variant that offers to save
        // is tested with the Excel preset.
        QTest::newRow("query ok, nothing changed") << true << "Staff" << true << "Connection Succeeded!";
        QTest::newRow("query, missing table") << true << "NoSuchTable" << true << "warning";
        // The source is reachable, so the warning can only come from the table name, which must
        // not run as a second statement.
        QTest::newRow("query, refused table name") << true << "Staff; DROP TABLE Staff" << true << "warning";
    }
    void testButtons()
    {
        QFETCH(bool, queryTest);
        QFETCH(QString, table);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        const QString source =
            reachable ? externalSource() : "Provider=SQLite;Data Source=/nonexistent/dir/n.db;Password=" + kSecret;
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // The settings go straight into the table before the load. The page then starts unchanged,
        // and the stored use flag enables the test buttons.
        QVERIFY(ExecuteSql(cs,
                           QStringLiteral("UPDATE SystemSettings SET UseEmployeesSource=1, EmployeesSource=?, "
                                          "NamesTable=?, Field_UserID='Badge', Field_FullName='Person'"),
                           {source, table}));
        PageFixture f(ctx);
        // Created before the load, so a message shown while loading would also count and break the
        // expected total of one.
        test::ScriptedDialogs dialogs;
        QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));

        (queryTest ? f.page.bsSkinButtonTestPunchesTable : f.page.bsSkinButtonTestConnection)->click();

        QCOMPARE(dialogs.asked.size(), 1);
        if (message == QLatin1String("warning")) {
            // A failed query is reported with the same opening as a failed connection, so the text
            // names the source even when the table is at fault.
            QCOMPARE(dialogs.asked.front().icon, MsgIcon::Warning);
            QVERIFY2(dialogs.asked.front().text.startsWith("Failed to open Connection String \""
                                                           + MaskConnectionString(source) + "\" !\r\nError Message: "),
                     qPrintable(dialogs.asked.front().text));
            QVERIFY(!dialogs.asked.front().text.contains(kSecret));
        } else {
            QCOMPARE(dialogs.asked.front().icon, MsgIcon::Information);
            QCOMPARE(dialogs.asked.front().buttons, MsgButtons::Ok);
            QCOMPARE(dialogs.asked.front().text, message);
        }
        QCOMPARE(f.frame.savePageCalls, 0);
    }

    void excelPresetAndQueryTestWithUnsavedChanges_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("yes");
        // Two engines with two answers give four rows. The rows are written out here because the
        // answer needs a column of its own beside the engine.
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(engine) + "/Yes saves"))
                << QString::fromLatin1(engine) << true;
            QTest::newRow(qPrintable(QString::fromLatin1(engine) + "/No keeps"))
                << QString::fromLatin1(engine) << false;
        }
    }
    void excelPresetAndQueryTestWithUnsavedChanges()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, yes);
        // Hides the class member of the same name. From here on ctx is a context of this test
        // alone, with the data folder that receives the spreadsheet.
        test::TestContext ctx(cs);
        // The copy needs TV_SOURCE_DIR to be set, and QFile::copy refuses to overwrite, so the
        // target must not exist yet.
        QVERIFY(QFile::copy(qEnvironmentVariable("TV_SOURCE_DIR") + "/resources/Data/Employee Names.xls",
                            ctx->DataFolder + "Employee Names.xls"));
        // The spreadsheet has another name for 1001, so looking up this one number tells which
        // source is in use.
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (1001, 'From System')"));
        PageFixture f(ctx);
        test::ScriptedDialogs dialogs;
        dialogs.messageAnswers = {yes ? MsgResult::Yes : MsgResult::No};
        QVERIFY(f.names.OpenEmployeeNamesSource().ok);
        QString error;
        QVERIFY2(f.page.LoadSystemSettingsPage(&error), qPrintable(error));
        // Enables the Excel button and leaves the page changed, which is why the query test later
        // asks about saving.
        f.page.bsSkinCheckRadioBoxUseNames->click();

        f.page.bsSkinButtonExcelSource->click();

        const QString preset = ExcelPresetConnectionString(ctx->DataFolder);
        QCOMPARE(f.page.employeesSource(), preset);
        QCOMPARE(f.page.bsSkinEditNamesTable->text(), QStringLiteral("[Sheet1$]"));
        QCOMPARE(f.page.bsSkinEditFieldUserID->text(), QStringLiteral("Employee_ID"));
        QCOMPARE(f.page.bsSkinEditFieldFullName->text(), QStringLiteral("Employee_FullName"));
        QVERIFY(f.page.ButtonSave->isEnabled());

        f.page.bsSkinButtonTestPunchesTable->click();

        // Success and the offer to save come in a single question, so one scripted answer is
        // enough.
        QCOMPARE(dialogs.messageTexts(), QStringList{"Connection Succeeded!\r\nSave Changes?"});
        QCOMPARE(dialogs.asked.front().icon, MsgIcon::Information);
        QCOMPARE(dialogs.asked.front().buttons, MsgButtons::YesNo);
        // Yes goes through the frame's save handler, which reaches SaveSystemSettings. No leaves
        // the table as it was and the page still marked as changed.
        QCOMPARE(f.frame.savePageCalls, yes ? 1 : 0);
        QCOMPARE(settingText(ctx->SystemConnectionString, "EmployeesSource"), yes ? preset : QString());
        QCOMPARE(settingText(ctx->SystemConnectionString, "NamesTable"), yes ? QStringLiteral("[Sheet1$]") : QString());
        QCOMPARE(settingText(ctx->SystemConnectionString, "UseEmployeesSource"),
                 yes ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(f.page.ButtonSave->isEnabled(), !yes);
        // The names source open before stays in use until the next "&Save".
        QCOMPARE(f.names.LookupEmployeeName("1001"), QStringLiteral("From System"));
        // Saving does not switch the lookup by itself: the old name was still found above. Opening
        // the source again reads the saved settings, and 1001 then comes from the spreadsheet.
        if (yes) {
            QVERIFY(f.names.OpenEmployeeNamesSource().ok);
            QCOMPARE(f.names.LookupEmployeeName("1001"), QStringLiteral("John Smith"));
        }
    }
};

// Provides main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TSystemSettingsPageTest)
#include "TSystemSettingsPageTest.moc"
