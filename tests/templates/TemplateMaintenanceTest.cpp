// Template maintenance without windows, on both database engines: value
// changes on a machine's list and on the whole backup, the operator's answers,
// Cancel between rows, the duplicate repair, unassigning employees from
// machines, taking whole machines off, and a database that refuses writes
// half-way through.

#include "base/ProgressDisplay.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/SqlSession.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeRecordStore.h"
#include "templates/RemoteEnrollment.h"
#include "templates/TemplateFileImport.h"
#include "templates/TemplateMaintenance.h"
#include "templates/TemplateProgress.h"
#include "templates/TemplateRepair.h"

#include "EmployeeListFixture.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QBuffer>
#include <QSqlQuery>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Three distinct templates let the tests tell from a row's text which copy it was written from.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");
const QString kT3 = QStringLiteral("222222222222222222");

// Stands in for the progress window: it records what a command reports and can press Cancel or run
// a test's own code at a chosen step. Commands reach it through the pointer that display() hands
// out.
struct FakeProgress final : TemplateProgress {
    QString caption;
    // Starting at -1 tells a command that did not call begin from one that began with a maximum of
    // 0.
    int maximum = -1;
    int value = 0;
    // Steps are counted from 1, so -1 matches none of them and Cancel is not pressed unless a test
    // sets this.
    int stopAt = -1; // the operator presses Cancel while this step runs
    bool stop = false;
    bool finished = false;
    std::function<void(int)> onAdvance; // with the step's number
    // Resets the count and the stop flag but leaves stopAt and onAdvance alone, because tests set
    // those before the command calls begin.
    void begin(const QString& text, int max) override
    {
        caption = text;
        maximum = max;
        value = 0;
        stop = false;
    }
    void advance() override
    {
        // The count goes up first, so stopAt and onAdvance see 1 for the first step. The stop flag
        // is raised here, and the command notices it when it next asks stopRaised.
        ++value;
        if (value == stopAt)
            stop = true;
        // Calling an empty std::function throws, and most tests leave this one unset.
        if (onAdvance)
            onAdvance(value);
    }
    bool stopRaised() const override { return stop; }
    void finish() override { finished = true; }
};

// Makes the database refuse every change of employee 2's rows.
void refuseWritesOfEmployee2(const QString& cs)
{
    // The engines need different SQL: SQLite raises the error in the trigger body, while
    // PostgreSQL needs a function that must exist before the trigger naming it. Both use the text
    // "writes refused", which refusedWrites looks for in the messages. The trigger covers updates
    // alone, so inserting rows for employee 2 still works.
    const bool sqlite = ResolveConnectionString(cs)->provider == DatabaseProvider::SQLite;
    const QStringList statements =
        sqlite ? QStringList{QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Templates FOR EACH ROW WHEN "
                                            "OLD.UserID = 2 BEGIN SELECT RAISE(ABORT, 'writes refused'); END")}
               : QStringList{QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                            "'writes refused'; END $$ LANGUAGE plpgsql"),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Templates FOR EACH ROW WHEN "
                                            "(OLD.UserID = 2) EXECUTE FUNCTION refuse()")};
    QString error;
    // The trigger is set up over a connection outside the pool, and the pool is closed afterwards,
    // so the commands under test start on connections opened when the trigger was already there.
    auto connection = ConnectionPool::openUnpooled(cs, &error);
    QVERIFY2(connection, qPrintable(error));
    QSqlQuery query(connection->database());
    for (const QString& statement : statements)
        QVERIFY2(query.exec(statement), qPrintable(statement));
    ClosePooledConnections();
}

// Ends every other server connection to the database, as a server restart or
// a network failure would.
void dropOtherConnections(const QString& cs)
{
    QString error;
    auto connection = ConnectionPool::openUnpooled(cs, &error);
    QVERIFY2(connection, qPrintable(error));
    // The connection excludes itself through pg_backend_pid, since it would otherwise end its own
    // query. The filter on the database name leaves connections to other databases on the same
    // server alone.
    QSqlQuery query(connection->database());
    QVERIFY(query.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                                      "current_database() AND pid <> pg_backend_pid()")));
}

// Gives a test a place to act when the repair moves its gauge. onValue must be set before use,
// because setGaugeValue calls it without a check.
struct GaugeHook final : ProgressDisplay {
    std::function<void(int)> onValue;
    void showGauge(int, const QString&) override {}
    void setGaugeValue(int value) override { onValue(value); }
    void hideGauge() override {}
};

void tickAll(EmployeeListModel& model)
{
    model.checkAll();
}

// Builds the list of "UserID,MachineID" texts that UnassignTemplates takes as its selection, such
// as "20,5" for employee 20 on machine 5.
QStringList pairs(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

} // namespace

class TemplateMaintenanceTest : public QObject {
    Q_OBJECT
    TestDatabases m_databases;
    // Shared by the tests through display() and put back by init, so what a test reads here comes
    // from its own commands.
    FakeProgress m_progress;
    QStringList m_status;

    // The returned struct points at m_progress and its callback captures this, so it may be used
    // as long as the test object lives.
    MaintenanceDisplay display()
    {
        MaintenanceDisplay d;
        d.progress = &m_progress;
        d.setStatus = [this](const QString& text) { m_status << text; };
        return d;
    }

    // Employees 1, 2, 3 on machine 4 with copies elsewhere; employee 9 on machine 4 only.
    static void seedMachine4(const QString& cs)
    {
        // The defaults of addTemplate show in the expected rows as authority 1, reject 100 and
        // time zone 0. The order of these calls also matters: the expected lists follow it. Number
        // -4 marks a copy that was taken off machine 4.
        QVERIFY(addTemplate(cs, 1, 4, kT1));
        QVERIFY(addTemplate(cs, 1, 5, kT1));
        QVERIFY(addTemplate(cs, 2, 4, kT2));
        QVERIFY(addTemplate(cs, 2, -4, kT2));
        QVERIFY(addTemplate(cs, 3, 4, kT3));
        QVERIFY(addTemplate(cs, 9, 4, kT3));
    }

    // Fills the model as one of two lists: machine 4's rows, or the whole backup, which shows an
    // employee once however many copies there are. The duplicates found on the way are dropped,
    // since these tests do not repair.
    static QStringList load(const QString& cs, EmployeeListNode node, EmployeeListModel& model)
    {
        const auto noName = [](const QString&) { return QString(); };
        if (node == EmployeeListNode::Machine) {
            LoadMachineTemplates(cs, 4, noName, model);
        } else {
            DuplicateTemplateLists duplicates;
            LoadAllTemplates(cs, noName, model, duplicates);
        }
        QStringList users;
        for (int i = 0; i < model.count(); ++i)
            users << model.row(i).UserID;
        return users;
    }

    // Ticks the rows of employees 1, 2 and 3.
    static void tickThree(EmployeeListModel& model)
    {
        // The tick is set both ways, so employee 9 is unticked even if the model had it ticked.
        // That employee shows whether a command touches rows outside the selection.
        for (int i = 0; i < model.count(); ++i)
            model.setChecked(i, model.row(i).UserID != QLatin1String("9"));
    }

private slots:
    void initTestCase() { m_databases.start(); }
    void init()
    {
        // Qt Test runs this before each data row too. A fresh object also clears onAdvance, whose
        // lambda in droppedConnection refers to a local variable that is gone once that test has
        // returned.
        m_progress = FakeProgress();
        m_status.clear();
    }

    void valueChange_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("machineList");
        // The rows read "UserID/MachineID:Template,Authority,Reject,TimeZone". In the machine list
        // 1/5 and 2/-4 keep time zone 0; in the backup list they become 12, because there a ticked
        // row stands for all copies of its employee.
        QTest::addColumn<QStringList>("expected");
        for (const char* engine : {"sqlite", "postgresql"}) {
            // Only the three rows of machine 4.
            QTest::addRow("%s machine list", engine)
                << QString::fromLatin1(engine) << true
                << QStringList{QStringLiteral("1/4:%1,1,100,12").arg(kT1), QStringLiteral("1/5:%1,1,100,0").arg(kT1),
                               QStringLiteral("2/4:%1,1,100,12").arg(kT2), QStringLiteral("2/-4:%1,1,100,0").arg(kT2),
                               QStringLiteral("3/4:%1,1,100,12").arg(kT3), QStringLiteral("9/4:%1,1,100,0").arg(kT3)};
            // Every copy of the three employees.
            QTest::addRow("%s backup list", engine)
                << QString::fromLatin1(engine) << false
                << QStringList{QStringLiteral("1/4:%1,1,100,12").arg(kT1), QStringLiteral("1/5:%1,1,100,12").arg(kT1),
                               QStringLiteral("2/4:%1,1,100,12").arg(kT2), QStringLiteral("2/-4:%1,1,100,12").arg(kT2),
                               QStringLiteral("3/4:%1,1,100,12").arg(kT3), QStringLiteral("9/4:%1,1,100,0").arg(kT3)};
        }
    }

    // Time zone 12 on three ticked rows: the rows show it, the database holds it
    // where the list says, the progress window counted three rows.
    void valueChange()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QFETCH(bool, machineList);
        QFETCH(QStringList, expected);
        seedMachine4(cs);
        const EmployeeListNode node = machineList ? EmployeeListNode::Machine : EmployeeListNode::TemplatesBackup;
        EmployeeListModel model(EmployeeListKind::Templates);
        load(cs, node, model);
        tickThree(model);
        ScriptedDialogs dialogs;
        // The answer has to be in place before the command runs, because the command asks during
        // the call below.
        dialogs.inputAnswers = {QStringLiteral("12")};

        // Passing std::nullopt makes the command ask for the value. cancelBetweenRows passes 5
        // instead and scripts no input.
        ChangeTemplateValueCommand(cs, model, node, TemplateValue::TimeZone, std::nullopt, display());

        QCOMPARE(templateRows(cs), expected);
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("Enter Time Zone Number"));
        QCOMPARE(dialogs.asked.at(0).detail, QStringLiteral("0"));
        QCOMPARE(m_progress.caption, QStringLiteral("Change Users Time Zone"));
        // Progress counts ticked rows and not database rows: the backup list changes five rows for
        // three employees, and the maximum is still 3.
        QCOMPARE(m_progress.maximum, 3);
        QCOMPARE(m_progress.value, 3);
        // The model must follow the database, or the list would go on showing the old value until
        // it is loaded again.
        for (int i = 0; i < model.count(); ++i)
            QCOMPARE(model.row(i).TimeZone, model.isChecked(i) ? QStringLiteral("12") : QStringLiteral("0"));
        QVERIFY(m_status.contains(QStringLiteral("Change Time Zone of Record \"1\" , Please wait ...")));
        QCOMPARE(m_status.last(), QStringLiteral("Ready"));
    }

    void operatorAnswers_data()
    {
        QTest::addColumn<QString>("engine");
        // The enum travels as an int, which QTest::addColumn takes without a metatype declaration,
        // and is turned back with TemplateValue(which).
        QTest::addColumn<int>("which");
        QTest::addColumn<QVariant>("answer"); // null: Cancel
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the value of employee 1's row afterwards
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            const int tz = int(TemplateValue::TimeZone);
            const int reject = int(TemplateValue::RejectThreshold);
            // Text with a trailing letter is refused and the stored 0 stays. The next row shows
            // that a negative number is not refused, so the check is about being an integer and
            // not about a range.
            QTest::addRow("%s 1x refused", engine) << e << tz << QVariant(QStringLiteral("1x"))
                                                   << QStringLiteral("Invalid Time Zone Value!") << QStringLiteral("0");
            QTest::addRow("%s -3 taken", engine)
                << e << tz << QVariant(QStringLiteral("-3")) << QString() << QStringLiteral("-3");
            QTest::addRow("%s cancelled", engine) << e << tz << QVariant() << QString() << QStringLiteral("0");
            // The blank inside "7 0" makes it no integer, so the stored reject value stays at 100
            // and the message names Reject, not the time zone.
            QTest::addRow("%s reject refused", engine)
                << e << reject << QVariant(QStringLiteral("7 0")) << QStringLiteral("Invalid Reject Value!")
                << QStringLiteral("100");
            QTest::addRow("%s reject taken", engine)
                << e << reject << QVariant(QStringLiteral("250")) << QString() << QStringLiteral("250");
        }
    }

    void operatorAnswers()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QFETCH(int, which);
        QFETCH(QVariant, answer);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QVERIFY(addTemplate(cs, 1, 4, kT1));
        EmployeeListModel model(EmployeeListKind::Templates);
        load(cs, EmployeeListNode::Machine, model);
        tickAll(model);
        ScriptedDialogs dialogs;
        // A null QVariant becomes an empty optional, which the scripted dialog gives back as
        // Cancel. An empty text would be an answer, so the two must be kept apart.
        dialogs.inputAnswers = {answer.isNull() ? std::optional<QString>() : answer.toString()};

        ChangeTemplateValueCommand(cs, model, EmployeeListNode::Machine, TemplateValue(which), std::nullopt, display());

        // Cancel and an accepted value both end without a message; a refused one gives exactly the
        // one expected.
        QCOMPARE(dialogs.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(dialogs.asked.last().icon, MsgIcon::Error);
        SqlSession session(cs);
        const QString column =
            TemplateValue(which) == TemplateValue::TimeZone ? QStringLiteral("TimeZone") : QStringLiteral("Reject");
        // One row was seeded, so the first row is the one the command worked on and no ordering is
        // needed.
        SqlResult row = session.exec(QStringLiteral("SELECT * FROM Templates"));
        QVERIFY(row.next());
        QCOMPARE(row.text(column), stored);
    }

    // Cancel while the second row runs: that row is finished, the third is
    // not touched, and the command ends with its error.
    void cancelBetweenRows_data() { TestDatabases::addEngineRows(); }
    void cancelBetweenRows()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        seedMachine4(cs);
        EmployeeListModel model(EmployeeListKind::Templates);
        load(cs, EmployeeListNode::Machine, model);
        tickThree(model);
        // This survives the command's call of begin, which resets the stop flag but not stopAt.
        m_progress.stopAt = 2;
        ScriptedDialogs dialogs;

        ChangeTemplateValueCommand(cs, model, EmployeeListNode::Machine, TemplateValue::Authority, 5, display());

        QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("Interrupted by the User!")});
        QCOMPARE(m_progress.caption, QStringLiteral("Change Users Authority"));
        QStringList authorities;
        // A row such as "1/4:template,5,100,0" is cut at the commas, and field 1 is the authority.
        for (const QString& row : templateRows(cs))
            authorities << row.section(QLatin1Char(','), 1, 1);
        // The rows are 1/4, 1/5, 2/4, 2/-4, 3/4 and 9/4. The copies of employees 1 and 2 on
        // machine 4 have 5; 3/4 still has 1, because the stop was seen before the third row.
        QCOMPARE(authorities, QStringList({"5", "1", "5", "1", "1", "1"}));
        QCOMPARE(m_status.last(), QStringLiteral("Ready"));
    }

    // Employee 8 with three different copies: the newest row (highest ID,
    // here off machine 2) is written over all three.
    void repairCopiesTheLatestRow_data() { TestDatabases::addEngineRows(); }
    void repairCopiesTheLatestRow()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QVERIFY(addTemplate(cs, 8, 1, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 8, 3, kT2, 2, 110, 1));
        QVERIFY(addTemplate(cs, 8, -2, kT3, 4, 120, 7));
        // Employee 5 has a single copy and the highest ID in the table. It must not be listed as a
        // duplicate, and the latest copy has to be searched within one employee's rows.
        QVERIFY(addTemplate(cs, 5, 1, kT1));

        TUserNodeData latest;
        QString error;
        QVERIFY2(GetTheLatestTemplateCopy(cs, QStringLiteral("8"), latest, &error), qPrintable(error));
        QCOMPARE(latest.MachineID, QStringLiteral("-2"));
        QCOMPARE(latest.Template, kT3);
        // An employee without rows gives false and an error text instead of an empty template, so
        // a caller cannot spread nothing over the copies.
        QVERIFY(!GetTheLatestTemplateCopy(cs, QStringLiteral("77"), latest, &error));
        QCOMPARE(error, QStringLiteral("Unexpected Error: Employee with ID \"\" has no Templates!"));

        DuplicateTemplateLists duplicates;
        EmployeeListModel model(EmployeeListKind::Templates);
        LoadAllTemplates(
            cs, [](const QString&) { return QString(); }, model, duplicates);
        QCOMPARE(duplicates.DuplicateEmployees, QStringList{QStringLiteral("8")});
        ScriptedDialogs dialogs;
        // The repair asks before it writes; without this Yes it would return false, as
        // repairQuestion shows for No.
        dialogs.messageAnswers = {MsgResult::Yes};
        int reloads = 0;
        QVERIFY(FixDuplicateTemplates(cs, duplicates, nullptr, {}, [&reloads] { ++reloads; }));

        const QString copy = QStringLiteral(":%1,4,120,7").arg(kT3);
        // Template, authority, reject and time zone are copied from the latest row, while the
        // copies keep their machine numbers 1, 3 and -2.
        QCOMPARE(templateRows(cs),
                 QStringList({"8/1" + copy, "8/3" + copy, "8/-2" + copy, QStringLiteral("5/1:%1,1,100,0").arg(kT1)}));
        // The total of 3 includes the source row, which is counted along with the two copies that
        // really differ from it.
        QCOMPARE(
            dialogs.messageTexts().last(),
            QStringLiteral("Done. (1 / 1) Employee Templates Duplicaiton Fixed. Total Template Copies Fixed is (3)"));
        QCOMPARE(dialogs.asked.last().icon, MsgIcon::Information);
        QCOMPARE(reloads, 1);
    }

    // Employee 7 on machine 3 (the oldest row), off machine 4 and on machine 5
    // with an older template. A writer puts the new template into the row of
    // machine 3 in place; machine 5 is then taken off whole, which moves its
    // row but writes no template. The repair spreads the new template, not
    // the copy with the highest ID.
    void repairKeepsTheTemplateWrittenLast_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("writer");
        for (const char* engine : {"sqlite", "postgresql"})
            for (const char* writer :
                 {"re-enrollment", "record editor on machine 3", "import into machine 3", "upload record step"})
                QTest::addRow("%s %s", engine, writer) << QString::fromLatin1(engine) << QString::fromLatin1(writer);
    }
    void repairKeepsTheTemplateWrittenLast()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QFETCH(QString, writer);
        // Insertion order gives machine 3 the lowest ID and machine 5 the highest. A choice by ID
        // alone would spread kT2 from machine 5, while the right answer is the kT3 that a writer
        // puts into the oldest row.
        QVERIFY(addTemplate(cs, 7, 3, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 7, -4, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 7, 5, kT2, 1, 90, 1));
        SqlSession session(cs);
        SqlResult found = session.exec(QStringLiteral("SELECT ID FROM Templates WHERE UserID=7 AND MachineID=3"));
        QVERIFY(found.next());
        // StoreEnrolledTemplate is told the row by its ID; the other three writers find it by
        // employee and machine.
        const qint64 row3 = found.integer(QStringLiteral("ID"));

        QString error;
        if (writer == QLatin1String("re-enrollment")) {
            EnrollmentValues values;
            values.userId = 7;
            values.machineId = 3;
            values.templateText = kT3;
            values.authority = 3;
            values.reject = 50;
            values.timeZone = 2;
            QVERIFY2(StoreEnrolledTemplate(cs, values, row3, &error), qPrintable(error));
        } else if (writer == QLatin1String("record editor on machine 3")) {
            // The braces follow the field order: employee, machine, template, authority, reject,
            // time zone. The four writers store the same values, so one expected result serves
            // them all.
            EmployeeRecordValues values{7, 3, kT3, 3, 50, 2};
            QVERIFY2(StoreEmployeeRecord(cs, values, &error), qPrintable(error));
        } else if (writer == QLatin1String("import into machine 3")) {
            QByteArray line = QStringLiteral("7,%1,3,50,2\r\n").arg(kT3).toLatin1();
            // QBuffer works on the array it is pointed at, so line must live until the import has
            // run.
            QBuffer file(&line);
            QVERIFY(file.open(QIODevice::ReadOnly));
            TemplateFileImport import(cs, 3);
            QVERIFY2(import.run(file), qPrintable(import.errorText()));
        } else {
            // The upload's record step writes the source copy into the row of
            // the machine it was sent to, looked up by the pair.
            QVERIFY(ExecuteSql(cs,
                               QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?,TimeZone=? "
                                              "WHERE UserID=? AND MachineID=?"),
                               {kT3, 3, 50, 2, 7, 3}));
        }
        // This moves machine 5's row to -5 after the new template was written. A repair that went
        // by the row changed last would now pick kT2.
        QVERIFY2(UnassignMachineTemplates(cs, {QStringLiteral("5")}, &error), qPrintable(error));

        DuplicateTemplateLists duplicates;
        EmployeeListModel model(EmployeeListKind::Templates);
        LoadAllTemplates(
            cs, [](const QString&) { return QString(); }, model, duplicates);
        QCOMPARE(duplicates.DuplicateEmployees, QStringList{QStringLiteral("7")});
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult::Yes};
        QVERIFY(FixDuplicateTemplates(cs, duplicates, nullptr, {}, {}));
        const QString copy = QStringLiteral(":%1,3,50,2").arg(kT3);
        QCOMPARE(templateRows(cs), QStringList({"7/3" + copy, "7/-4" + copy, "7/-5" + copy}));
    }

    // Nothing to repair: true without a question. Declined: false, nothing changed.
    void repairQuestion_data() { TestDatabases::addEngineRows(); }
    void repairQuestion()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QVERIFY(addTemplate(cs, 8, 1, kT1));
        QVERIFY(addTemplate(cs, 8, 3, kT2));
        const QStringList before = templateRows(cs);
        ScriptedDialogs dialogs;
        int reloads = 0;
        // With empty lists there is nothing to ask, and the result is true, so a caller may go on
        // as after a successful repair.
        QVERIFY(FixDuplicateTemplates(cs, DuplicateTemplateLists(), nullptr, {}, [&reloads] { ++reloads; }));
        QVERIFY(dialogs.asked.isEmpty());

        DuplicateTemplateLists duplicates{{QStringLiteral("8")}, {QStringLiteral("8,0"), QStringLiteral("8,0")}};
        dialogs.messageAnswers = {MsgResult::No};
        // Declining gives false. The reload counter is shared by both calls and must still be 0,
        // since neither changed a row.
        QVERIFY(!FixDuplicateTemplates(cs, duplicates, nullptr, {}, [&reloads] { ++reloads; }));
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Warning);
        QCOMPARE(dialogs.asked.at(0).buttons, MsgButtons::YesNo);
        QCOMPARE(templateRows(cs), before);
        QCOMPARE(reloads, 0);
    }

    void unassign_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("backupList");
        QTest::addColumn<QStringList>("machines");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("summary");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            // Employee 20's row on machine 5 becomes -5. The copies at 3 and -7 stay, and so does
            // employee 21, who is on machine 5 but not in the selection.
            QTest::addRow("%s machine 5's list", engine)
                << e << false << QStringList{QStringLiteral("5")} << QStringList({"20/-5", "20/3", "20/-7", "21/5"})
                << QStringLiteral("OK, Finished!\r\n(1) Selected Templates\r\n(1) Templates/Copies Deleted");
            // The backup selection names no machine, so the copies of employee 20 are taken
            // together and end at -7, the last machine given, including the one that was on
            // machine 5. The summary counts 2 for two machines and one selected employee, not the
            // rows that hold -7.
            QTest::addRow("%s backup, machines 3 and 7", engine)
                << e << true << QStringList{QStringLiteral("3"), QStringLiteral("7")}
                << QStringList({"20/-7", "20/-7", "20/-7", "21/5"})
                << QStringLiteral("OK, Finished!\r\n(1) Selected Templates\r\n(2) Templates/Copies Deleted");
        }
    }

    void unassign()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QFETCH(bool, backupList);
        QFETCH(QStringList, machines);
        QFETCH(QStringList, expected);
        QFETCH(QString, summary);
        QVERIFY(addTemplate(cs, 20, 5, kT1));
        QVERIFY(addTemplate(cs, 20, 3, kT1));
        QVERIFY(addTemplate(cs, 20, -7, kT1));
        QVERIFY(addTemplate(cs, 21, 5, kT2));

        // In the backup list a selected pair carries machine 0, in a machine's list the machine
        // itself; the pair must match the kind of list passed with it.
        const UnassignOutcome outcome =
            UnassignTemplates(cs, backupList ? EmployeeListNode::TemplatesBackup : EmployeeListNode::Machine, machines,
                              pairs({backupList ? "20,0" : "20,5"}), display());

        QStringList rows;
        // The part before the colon is employee and machine. Unassigning moves a row to another
        // number and does not delete it, so that part is enough to see the result.
        for (const QString& row : templateRows(cs))
            rows << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(rows, expected);
        // The flag starts with the opposite of what is expected, so the test fails if
        // UnassignSummary leaves it unset.
        bool warning = true;
        QCOMPARE(UnassignSummary(outcome, &warning), summary);
        QVERIFY(!warning);
        QCOMPARE(m_progress.caption, QStringLiteral("Unassign Templates from Machine(s)"));
        QCOMPARE(m_progress.maximum, int(machines.size()));
        QCOMPARE(m_status.first(), QStringLiteral("Removing Template \"20\" , Please wait ..."));
    }

    // Cancel during the second of four steps: the step is not done.
    void unassignStopped_data() { TestDatabases::addEngineRows(); }
    void unassignStopped()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        QVERIFY(addTemplate(cs, 20, 5, kT1));
        QVERIFY(addTemplate(cs, 21, 5, kT2));
        // Unlike a value change, which still finishes the row during which Cancel is pressed, this
        // command leaves the step undone: of two employees one is taken off.
        m_progress.stopAt = 2;
        const UnassignOutcome outcome =
            UnassignTemplates(cs, EmployeeListNode::Machine, {QStringLiteral("5")}, pairs({"20,5", "21,5"}), display());
        QVERIFY(outcome.stopped);
        // Counting "/-5" checks that one row was moved without depending on which of the two
        // employees came first.
        QCOMPARE(templateRows(cs).join(QLatin1Char(' ')).count(QStringLiteral("/-5")), 1);
        bool warning = false;
        QCOMPARE(UnassignSummary(outcome, &warning),
                 QStringLiteral("Stopped by the user!\r\n(2) Selected Templates\r\n(1) Templates/Copies Deleted"));
        QVERIFY(warning);
    }

    // Machine 4 off-line: 4 becomes -4, rows already at -4 and other machines stay.
    void wholeMachine_data() { TestDatabases::addEngineRows(); }
    void wholeMachine()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        // Employee 2 is already at -4 and must stay there; changing the sign of every matching
        // number would put that row back on machine 4.
        QVERIFY(addTemplate(cs, 1, 4, kT1));
        QVERIFY(addTemplate(cs, 2, -4, kT1));
        QVERIFY(addTemplate(cs, 3, 4, kT1));
        QVERIFY(addTemplate(cs, 3, 5, kT1));
        QString error;
        QVERIFY2(UnassignMachineTemplates(cs, {QStringLiteral("4")}, &error), qPrintable(error));
        QStringList rows;
        for (const QString& row : templateRows(cs))
            rows << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(rows, QStringList({"1/-4", "2/-4", "3/-4", "3/5"}));
    }

    // The database refuses the writes of employee 2: each command says so,
    // keeps what it did before and, where it goes on, does the rest.
    void refusedWrites_data() { TestDatabases::addEngineRows(); }
    void refusedWrites()
    {
        TV_SYSTEM_DATABASE(m_databases, cs);
        // Employee 3 has two different copies, so the repair further down has one employee who can
        // be fixed next to employee 2, whose update is refused. The steps below build on each
        // other's rows and cannot be reordered.
        QVERIFY(addTemplate(cs, 1, 4, kT1));
        QVERIFY(addTemplate(cs, 2, 4, kT2));
        QVERIFY(addTemplate(cs, 3, 4, kT3));
        QVERIFY(addTemplate(cs, 3, 5, kT1));
        refuseWritesOfEmployee2(cs);
        ScriptedDialogs dialogs;

        // Value change: row 1 stays changed, row 3 is not reached.
        EmployeeListModel model(EmployeeListKind::Templates);
        load(cs, EmployeeListNode::Machine, model);
        tickAll(model);
        ChangeTemplateValueCommand(cs, model, EmployeeListNode::Machine, TemplateValue::Authority, 3, display());
        QCOMPARE(dialogs.messageTexts().size(), 1);
        QVERIFY2(dialogs.messageTexts().at(0).contains(QStringLiteral("writes refused")),
                 qPrintable(dialogs.messageTexts().at(0)));
        // The progress window has to be closed after an error too, or it would stay open behind
        // the message.
        QVERIFY(m_progress.finished);
        // The list shows the new value for the row that was stored. The refused row keeps its old
        // value, so the list still agrees with the database.
        QCOMPARE(model.row(0).Authority, QStringLiteral("3"));
        QCOMPARE(model.row(1).Authority, QStringLiteral("1"));
        QCOMPARE(model.row(2).Authority, QStringLiteral("1"));

        // Unassign: counted, the others done.
        const UnassignOutcome outcome = UnassignTemplates(cs, EmployeeListNode::Machine, {QStringLiteral("4")},
                                                          pairs({"1,4", "2,4", "3,4"}), display());
        bool warning = false;
        QCOMPARE(
            UnassignSummary(outcome, &warning),
            QStringLiteral("OK, Finished!\r\n(3) Selected Templates\r\n(2) Templates/Copies Deleted\r\n(1) Errors"));
        QVERIFY(warning);

        // Repair: employee 2 not fixed, employee 3 fixed.
        const TemplateRepairCounts counts =
            RepairDuplicateTemplates(cs, {QStringLiteral("2"), QStringLiteral("3")}, nullptr, {});
        QCOMPARE(counts.fixed, 1);
        QCOMPARE(counts.failed, 1);
        QCOMPARE(counts.copies, 2);
        QCOMPARE(TemplateRepairSummary(counts, &warning),
                 QStringLiteral("Done. (1 / 2) Employee Templates Duplicaiton Fixed. (1) Employees not Fixed!. Total "
                                "Template Copies Fixed is (2)."));
        QVERIFY(warning);

        // Whole machine: the failure is reported, not hidden.
        QString error;
        // Employee 2's row is the last one left on machine 4, so the single update for that
        // machine meets the trigger and fails as a whole.
        QVERIFY(!UnassignMachineTemplates(cs, {QStringLiteral("4")}, &error));
        QVERIFY2(error.contains(QStringLiteral("writes refused")), qPrintable(error));

        // Two machines, one refused: the other is done and the closing
        // message says which machine kept its templates instead of claiming all.
        QStringList failures;
        // The list gets one text per machine that failed. Machine 5 is taken off although the call
        // returns false, so false means that not everything was done, not that nothing was.
        QVERIFY(!UnassignMachineTemplates(cs, {QStringLiteral("5"), QStringLiteral("4")}, &error, &failures));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Templates WHERE MachineID=-5")), 1);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(QStringLiteral("Machine 4: ")), qPrintable(failures.first()));
        // When a machine failed, the text is the same whichever menu started the command. The
        // number done is the machines asked for less the failures: 2 - 1 = 1.
        for (bool treeMenu : {true, false}) {
            const QString summary = MachineUnassignSummary(2, failures, treeMenu, &warning);
            QVERIFY(warning);
            QCOMPARE(summary, QStringLiteral("The Templates of (1 / 2) Selected Machine(s) have been taken off. These "
                                             "Machine(s) still hold their Templates in the backup:\r\n")
                                  + failures.first());
        }
        QCOMPARE(MachineUnassignSummary(2, {}, false, &warning),
                 QStringLiteral("All Templates of the Selected Machine(s) have been Deleted."));
        QVERIFY(!warning);
    }

    // The PostgreSQL server drops the connection between two rows (two
    // employees): the commands go on over a new connection.
    void droppedConnection()
    {
        QString error;
        // SQLite has no server that could end a connection, so this test runs on PostgreSQL or is
        // skipped.
        if (!m_databases.postgresAvailable())
            QSKIP(qPrintable(m_databases.postgresSkipReason()));
        const QString cs = m_databases.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        seedMachine4(cs);
        EmployeeListModel model(EmployeeListKind::Templates);
        load(cs, EmployeeListNode::Machine, model);
        tickThree(model);
        // The connections end as the second row is reported, after the first is stored, so the
        // command meets a dead connection in the middle of its work.
        m_progress.onAdvance = [&cs](int step) {
            if (step == 2)
                dropOtherConnections(cs);
        };
        ScriptedDialogs dialogs;
        ChangeTemplateValueCommand(cs, model, EmployeeListNode::Machine, TemplateValue::Authority, 4, display());
        QCOMPARE(dialogs.messageTexts(), QStringList());
        // The pattern is authority 4 next to the unchanged reject value 100. Three matches mean
        // that the rows after the break were stored as well and the copies elsewhere were left
        // alone.
        QCOMPARE(templateRows(cs).join(QLatin1Char(' ')).count(QStringLiteral(",4,100,")), 3);

        GaugeHook gauge;
        // The same break for the repair, tied to the gauge because RepairDuplicateTemplates
        // reports there and not through TemplateProgress.
        gauge.onValue = [&cs](int value) {
            if (value == 2)
                dropOtherConnections(cs);
        };
        const TemplateRepairCounts counts =
            RepairDuplicateTemplates(cs, {QStringLiteral("1"), QStringLiteral("2")}, &gauge, {});
        // Both employees have two copies. A connection lost between them must not show up as a
        // failed employee.
        QCOMPARE(counts.failed, 0);
        QCOMPARE(counts.fixed, 2);
    }
};

// Creates a main function with a QCoreApplication, so the test needs no display. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TemplateMaintenanceTest)
#include "TemplateMaintenanceTest.moc"
