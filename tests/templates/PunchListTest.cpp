// The Transactions tab on both database engines: the punches of the chosen
// machines newest first with the names source's names, the day filter with
// both ends included, the cap and the empty states said in the status text,
// and the export writing exactly the rows shown.
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/TransactionStore.h"
#include "operations/PunchCsv.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/PunchListModel.h"
#include "templates/PunchListView.h"

#include "ControlByName.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

const QString kNoneYet = QStringLiteral("No punches stored yet: \"Poll Raw Data\" brings them from the terminals.");
// Differs from kNoneYet in that punches are stored, but none of them falls in the chosen range.
const QString kNoneOnDays = QStringLiteral("No punches on the chosen days.");

// Returns the new row's ID, which the tests use as the machine ID of their punches and of the
// model's filter.
int insertMachine(const QString& cs, const QString& name)
{
    return int(SqlSession(cs).insert(
        QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active) VALUES (0, -2, ?, 1)"), {name}));
}

// Short form of a stored punch, filled out by store(). An empty time stands for an impossible one.
// The time is a bare pointer, so the text behind it must live until store() returns.
struct Punch {
    int machine;
    qint64 user; // 0: unreadable
    const char* time;
};

// Derives what Punch leaves out from its position in the list: the punch at index 3 gets sequence
// 3, kind 1 + 3 % 2 = 2 and raw record "3". Returns true only when the database took as many rows
// as were given, so a punch that is silently skipped fails the caller's check as well.
bool store(const QString& cs, const QList<Punch>& punches)
{
    QList<StoredPunch> rows;
    for (const Punch& p : punches) {
        StoredPunch s;
        s.machineId = p.machine;
        s.terminalSerial = 9;
        // The size is read before the row is appended, so sequences start at 0 and no two punches
        // of one call share one.
        s.sequence = rows.size();
        if (p.user)
            s.userId = p.user;
        else
            s.flags |= PunchUserIdUnreadable;
        // Flags are added with |=, since one punch can lack both its user ID and its time.
        s.punchTime = QString::fromLatin1(p.time);
        if (s.punchTime.isEmpty())
            s.flags |= PunchTimeImpossible;
        s.kind = 1 + rows.size() % 2;
        s.rawRecord = QString::number(rows.size());
        // Later than the punch times the tests hand to store(). A punch without a time is placed
        // by this moment and therefore comes out as the newest.
        s.polledAt = QStringLiteral("2026-03-04 10:00:00");
        rows << s;
    }
    int inserted = 0;
    QString error;
    if (!StorePunches(cs, rows, &inserted, &error))
        qWarning("%s", qPrintable(error));
    return inserted == rows.size();
}

// The texts of a column, top to bottom.
QStringList column(const QAbstractItemModel& model, int col)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r, col).data().toString();
    return texts;
}

} // namespace

// Each test fills a fresh network in its own database, then looks at the list through
// PunchListModel alone or through PunchListView with its named controls. The context is shared by
// all tests, and ScopedSystemDatabase points it at the current database.
class PunchListTest : public QObject {
    Q_OBJECT
    TestContext ctx;
    TestDatabases dbs;

    // One network per test: the machines Gate and Dock and a third one, Yard;
    // Ada's name in the system database's names.
    struct Network {
        int gate = 0, dock = 0, yard = 0;
    };
    Network network(const QString& cs)
    {
        Network n{insertMachine(cs, QStringLiteral("Gate")), insertMachine(cs, QStringLiteral("Dock")),
                  insertMachine(cs, QStringLiteral("Yard"))};
        // User 42 alone gets a name; user 7, used in several tests, shows that an unknown name
        // leaves the column empty.
        ExecuteSql(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)"),
                   {42, QStringLiteral("Ada Lovelace")});
        return n;
    }

private slots:
    void initTestCase() { dbs.start(); }

    void rowsNewestFirstWithNames_data() { TestDatabases::addEngineRows(); }
    void rowsNewestFirstWithNames()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        // Stored out of order and with one punch on Yard, so that neither the order nor the
        // machine filter can come out right by chance.
        QVERIFY(store(cs, {{n.gate, 42, "2026-03-02 08:00:00"},
                           {n.dock, 7, "2026-03-02 09:00:00"},
                           {n.yard, 42, "2026-03-02 10:00:00"},
                           {n.gate, 0, ""},
                           {n.gate, 42, "2026-03-01 17:00:00"}}));
        EmployeeNamesSource names(ctx);
        QVERIFY(names.OpenEmployeeNamesSource().ok);
        PunchListModel model(ctx, names);

        model.setMachines({n.gate, n.dock});
        QVERIFY(model.load());
        // The punch without a time leads because its polling on 2026-03-04 counts instead. Yard's
        // punch of 10:00 is missing, as Yard is not among the chosen machines.
        QCOMPARE(column(model, PunchListModel::ColPunchTime),
                 QStringList({"", "2026-03-02 09:00:00", "2026-03-02 08:00:00", "2026-03-01 17:00:00"}));
        QCOMPARE(column(model, PunchListModel::ColMachine), QStringList({"Gate", "Dock", "Gate", "Gate"}));
        QCOMPARE(column(model, PunchListModel::ColUserID), QStringList({"", "7", "42", "42"}));
        QCOMPARE(column(model, PunchListModel::ColName), QStringList({"", "", "Ada Lovelace", "Ada Lovelace"}));
        QCOMPARE(column(model, PunchListModel::ColFlags), QStringList({"impossible time, unreadable ID", "", "", ""}));
        // Row 0 is the fourth punch stored, index 3, so store() gave it kind 2, which is shown as
        // "out".
        QCOMPARE(model.index(0, PunchListModel::ColKind).data().toString(), QStringLiteral("out"));
        QCOMPARE(model.index(0, PunchListModel::ColPolledAt).data().toString(), QStringLiteral("2026-03-04 10:00:00"));
        QCOMPARE(model.statusText(), QStringLiteral("4 punches, newest first."));

        // With true as the second argument the empty list does not mean "no machines": all five
        // punches appear, Yard's included.
        model.setMachines({}, true);
        QVERIFY(model.load());
        QCOMPARE(model.rowCount(), 5);
        // Yard's 10:00 punch comes second, right after the one without a time.
        QCOMPARE(model.index(1, PunchListModel::ColMachine).data().toString(), QStringLiteral("Yard"));
    }

    // Through the view's check boxes and dates: both ends of the range are
    // whole days, and a punch without a time (flagged) counts on the day it
    // was polled, so a range never hides it unseen (with no days chosen it
    // stands where it was polled, here the newest).
    void dayFilter_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("status");
        // Listed newest first, so each expected range is a slice: mid(2, 2) is the two punches of
        // 2 March, mid(0, 4) everything except the one of 1 March.
        const QStringList all{"", "2026-03-03 00:00:00", "2026-03-02 23:59:59", "2026-03-02 00:00:00",
                              "2026-03-01 23:59:59"};
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s, no days", engine) << e << ""
                                                 << "" << all << "5 punches, newest first.";
            QTest::addRow("%s, one day", engine) << e << "2026-03-02"
                                                 << "2026-03-02" << all.mid(2, 2) << "2 punches, newest first.";
            // The punch without a time stays in: it was polled on 4 March, which lies after the
            // first day.
            QTest::addRow("%s, from a day on", engine) << e << "2026-03-02"
                                                       << "" << all.mid(0, 4) << "4 punches, newest first.";
            // A single punch has its own wording, without "newest first".
            QTest::addRow("%s, the day it was polled", engine) << e << "2026-03-04"
                                                               << "2026-03-04" << all.mid(0, 1) << "1 punch.";
            // Here the punch without a time drops out, because its polling day lies after 2 March.
            QTest::addRow("%s, up to a day", engine) << e << ""
                                                     << "2026-03-02" << all.mid(2, 3) << "3 punches, newest first.";
            QTest::addRow("%s, last day only", engine) << e << "2026-03-03"
                                                       << "2026-03-03" << all.mid(1, 1) << "1 punch.";
            // A range whose end lies before its start is not swapped round; it matches nothing and
            // gives the message for empty days.
            QTest::addRow("%s, reversed", engine) << e << "2026-03-03"
                                                  << "2026-03-01" << QStringList() << kNoneOnDays;
        }
    }
    void dayFilter()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, times);
        QFETCH(QString, status);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        // The times lie one second to either side of midnight, so an end of the range that is off
        // by a second puts a punch into the wrong case.
        QVERIFY(store(cs, {{n.gate, 42, "2026-03-01 23:59:59"},
                           {n.gate, 42, "2026-03-02 00:00:00"},
                           {n.gate, 42, "2026-03-02 23:59:59"},
                           {n.gate, 42, "2026-03-03 00:00:00"},
                           {n.gate, 42, ""}}));
        // Declared before the view, so it is destroyed after the view and the model built on it.
        EmployeeNamesSource names(ctx);
        PunchListView view(new PunchListModel(ctx, names));
        view.show();
        view.showMachines({n.gate});
        // Works as a user would: ticks the box and then sets the date. An empty day unticks the
        // box and leaves the date field alone, which means that this end of the range is open.
        auto setDay = [&](const char* check, const char* edit, const QString& day) {
            control<QCheckBox>(view, check)->setChecked(!day.isEmpty());
            if (!day.isEmpty())
                control<QDateEdit>(view, edit)->setDate(QDate::fromString(day, Qt::ISODate));
        };
        setDay("CheckBoxPunchesFrom", "DateEditPunchesFrom", from);
        setDay("CheckBoxPunchesTo", "DateEditPunchesTo", to);
        // Read from the model the table really displays, so a view that filtered a different model
        // would fail.
        QCOMPARE(column(*control<QTableView>(view, "TablePunches")->model(), PunchListModel::ColPunchTime), times);
        QCOMPARE(control<QLabel>(view, "LabelPunchesStatus")->text(), status);
        // Export must be possible exactly when there are rows to write.
        QCOMPARE(control<QPushButton>(view, "ButtonPunchesExport")->isEnabled(), !times.isEmpty());
    }

    // A header click sorts by that column (user IDs as numbers) and the header
    // shows the order; until then the rows stay newest first, and only then
    // does the status say so.
    void headerClicksSort_data() { TestDatabases::addEngineRows(); }
    void headerClicksSort()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        // Chosen to tell numbers from text: sorted as text, the user IDs would ascend as 100, 42,
        // 7, as numbers 7, 42, 100.
        QVERIFY(store(cs, {{n.gate, 42, "2026-03-02 08:00:00"},
                           {n.dock, 7, "2026-03-02 09:00:00"},
                           {n.gate, 100, "2026-03-02 10:00:00"}}));
        EmployeeNamesSource names(ctx);
        PunchListView view(new PunchListModel(ctx, names));
        view.show();
        view.showMachines({n.gate, n.dock});
        auto* table = control<QTableView>(view, "TablePunches");
        QHeaderView* header = table->horizontalHeader();
        // Clicks the middle of a section, since a press near its edge could start resizing the
        // column instead of sorting. The position is in coordinates of the viewport, the widget
        // that receives the header's mouse events.
        const auto click = [&](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                     header->height() / 2));
        };
        auto* status = control<QLabel>(view, "LabelPunchesStatus");
        // Before any click the order is by time, 10:00, 09:00, 08:00, which gives the users 100,
        // 7, 42.
        QCOMPARE(column(*table->model(), PunchListModel::ColUserID), QStringList({"100", "7", "42"}));
        QCOMPARE(status->text(), QStringLiteral("3 punches, newest first."));
        click(PunchListModel::ColUserID);
        // After the click the rows no longer stand by time, so the status must drop "newest
        // first".
        QCOMPARE(status->text(), QStringLiteral("3 punches."));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), int(PunchListModel::ColUserID));
        const QStringList ascending{"7", "42", "100"};
        // The test does not fix which direction the first click gives; it reads the indicator and
        // expects the rows to agree with it.
        QStringList expected = header->sortIndicatorOrder() == Qt::AscendingOrder
                                   ? ascending
                                   : QStringList(ascending.crbegin(), ascending.crend());
        QCOMPARE(column(*table->model(), PunchListModel::ColUserID), expected);
        click(PunchListModel::ColMachine);
        // Only the first row is compared, which leaves the order of Gate's two punches open.
        QCOMPARE(column(*table->model(), PunchListModel::ColMachine).first(),
                 header->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("Dock") : QStringLiteral("Gate"));
    }

    // More punches than the cap: the newest are shown and the text says so;
    // the count stops at ten times the cap.
    void capSaysWhatIsShown_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("status");
        for (const char* engine : {"sqlite", "postgresql"}) {
            // With a cap of 10 the count goes up to 100, so the 25 punches are counted exactly.
            QTest::addRow("%s, counted", engine)
                << QString::fromLatin1(engine) << 10 << 25
                << QStringLiteral("The latest 10 of 25 punches, newest first; choose days to see older ones.");
            // With a cap of 2 the count goes up to 20. Having 25 punches, total() gives 21, one
            // past that limit, and the text says "more than 20".
            QTest::addRow("%s, more than the count goes", engine)
                << QString::fromLatin1(engine) << 2 << 21
                << QStringLiteral("The latest 2 of more than 20 punches, newest first; choose days to see older ones.");
        }
    }
    void capSaysWhatIsShown()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(int, cap);
        QFETCH(int, total);
        QFETCH(QString, status);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        QList<Punch> punches;
        // Punch::time does not own its text, so these byte arrays keep the texts alive until
        // store() has copied them.
        QList<QByteArray> times;
        // The minute is padded to two digits: 4 becomes 08:04:00 and 24, the newest, 08:24:00.
        // Padding makes the order of the texts the order of the times.
        for (int i = 0; i < 25; ++i)
            times << QStringLiteral("2026-03-02 08:%1:00").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        for (const QByteArray& time : times)
            punches << Punch{n.dock, 7, time.constData()};
        QVERIFY(store(cs, punches));
        EmployeeNamesSource names(ctx);
        PunchListModel model(ctx, names);
        // Set before load(), which needs the cap both to cut the rows and to know how far to
        // count.
        model.setCap(cap);
        model.setMachines({n.dock});
        QVERIFY(model.load());
        QCOMPARE(model.rowCount(), cap);
        QCOMPARE(model.total(), total);
        QCOMPARE(model.index(0, PunchListModel::ColPunchTime).data().toString(), QStringLiteral("2026-03-02 08:24:00"));
        // The times run from oldest to newest, so the last row shown is the one at 25 - cap: index
        // 15 (08:15:00) for a cap of 10, index 23 (08:23:00) for a cap of 2.
        QCOMPARE(model.index(cap - 1, PunchListModel::ColPunchTime).data().toString(),
                 QString::fromLatin1(times.at(25 - cap)));
        QCOMPARE(model.statusText(), status);
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("groupWithoutMachines");
        QTest::addColumn<QString>("status");
        for (const char* engine : {"sqlite", "postgresql"}) {
            // The machine Gate exists here but has no punches, unlike the next case, where there
            // is no machine to ask about.
            QTest::addRow("%s, nothing polled", engine) << QString::fromLatin1(engine) << false << kNoneYet;
            QTest::addRow("%s, no machines", engine)
                << QString::fromLatin1(engine) << true << QStringLiteral("No machines here, so no punches.");
        }
    }
    void emptyStates()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, groupWithoutMachines);
        QFETCH(QString, status);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        EmployeeNamesSource names(ctx);
        PunchListView view(new PunchListModel(ctx, names));
        view.show();
        // An empty list means a group without machines, not all machines, and the status must tell
        // this from a terminal that was never polled.
        view.showMachines(groupWithoutMachines ? QList<int>() : QList<int>{n.gate});
        QCOMPARE(view.model().rowCount(), 0);
        QCOMPARE(control<QLabel>(view, "LabelPunchesStatus")->text(), status);
        QVERIFY(!control<QPushButton>(view, "ButtonPunchesExport")->isEnabled());
    }

    // A hidden tab reads nothing until it is shown; Refresh reads again.
    void readWhenShownAndOnRefresh()
    {
        QString error;
        // The test has no data rows and so no engine to choose; it is about when the view reads,
        // for which SQLite is enough.
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        QVERIFY(store(cs, {{n.gate, 42, "2026-03-02 08:00:00"}}));
        EmployeeNamesSource names(ctx);
        PunchListView view(new PunchListModel(ctx, names));
        // The machines are chosen while the view is still hidden: it has to remember them, read
        // nothing yet, and load them on show().
        view.showMachines({n.gate});
        QCOMPARE(view.model().rowCount(), 0);
        view.show();
        QCOMPARE(view.model().rowCount(), 1);
        // Stored without the view knowing. Its sequence and raw record differ from those of the
        // first punch, so it cannot pass for the same one.
        StoredPunch later;
        later.machineId = n.gate;
        later.terminalSerial = 9;
        later.sequence = 50;
        later.userId = 42;
        later.punchTime = QStringLiteral("2026-03-02 12:00:00");
        later.kind = 2;
        later.rawRecord = QStringLiteral("later");
        later.polledAt = QStringLiteral("2026-03-04 11:00:00");
        QVERIFY(StorePunches(cs, {later}, nullptr, &error));
        // Storing punches does not by itself update a visible list; the second row appears only
        // after Refresh.
        QCOMPARE(view.model().rowCount(), 1);
        control<QPushButton>(view, "ButtonPunchesRefresh")->click();
        QCOMPARE(view.model().rowCount(), 2);
    }

    // The file holds the rows shown (their days, their order, the names as
    // shown), written by the export's CSV writer; a cancelled dialog writes
    // nothing and a file that cannot be written is reported.
    void exportWritesWhatIsShown_data() { TestDatabases::addEngineRows(); }
    void exportWritesWhatIsShown()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        ScopedSystemDatabase scoped(ctx, cs);
        const Network n = network(cs);
        // Two punches must not reach the file: the one of 1 March because of the chosen day, and
        // Yard's because of the chosen machines.
        QVERIFY(store(cs, {{n.gate, 42, "2026-03-01 23:59:59"},
                           {n.gate, 42, "2026-03-02 08:00:00"},
                           {n.dock, 7, "2026-03-02 09:00:00"},
                           {n.yard, 42, "2026-03-02 10:00:00"}}));
        EmployeeNamesSource names(ctx);
        QVERIFY(names.OpenEmployeeNamesSource().ok);
        PunchListView view(new PunchListModel(ctx, names));
        view.show();
        view.showMachines({n.gate, n.dock});
        control<QCheckBox>(view, "CheckBoxPunchesFrom")->setChecked(true);
        // Only the first day is set, so the range is open towards later days and keeps the punches
        // of 09:00 and 08:00.
        control<QDateEdit>(view, "DateEditPunchesFrom")->setDate(QDate(2026, 3, 2));
        QCOMPARE(view.model().rowCount(), 2);

        // Named after the engine because both engines' runs share one folder; otherwise the check
        // below that a cancelled export leaves no file would find the file of the earlier run.
        const QString file = ctx.filePath(QStringLiteral("shown-%1.csv").arg(engine));
        ScriptedDialogs dialogs;
        // The dialogs take these answers in order, one for each click on Export: nullopt is a
        // cancelled dialog, a path is the file chosen.
        dialogs.fileAnswers = {std::nullopt, file, ctx.folder()};
        QPushButton* exportButton = control<QPushButton>(view, "ButtonPunchesExport");
        exportButton->click();
        QVERIFY(!QFile::exists(file));

        exportButton->click();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        // The whole file must equal the CSV writer's text for the model's rows; the checks after
        // it fix single fields, so that an error in the writer shows as well.
        QCOMPARE(text, PunchCsvText(view.model().rows()));
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The header line and two punches. SkipEmptyParts drops the empty piece after the last
        // line end.
        QCOMPARE(lines.size(), 3);
        // Dock's punch was stored third, which gives it sequence 2. User 7 has no name, hence the
        // two commas in a row.
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("%1,Dock,2,7,,2026-03-02 09:00:00,").arg(n.dock)),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("%1,Gate,1,42,Ada Lovelace,2026-03-02 08:00:00,").arg(n.gate)),
                 qPrintable(lines.at(2)));
        QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Exported 2 punches to ") + file);

        // A loss the terminal reported on the chosen days: in the status
        // text, and a line of its own in the file.
        int inserted = 0;
        QString error;
        PunchStoreOptions withLoss;
        // Terminal serial 9 is the one store() gives its punches. The loss was found on 2 March,
        // so it falls inside the chosen days.
        withLoss.loss = PunchLoss{n.gate, 9, 200, 200, QStringLiteral("2026-03-02 12:00:00")};
        // The list of punches is empty: a loss can be stored on its own.
        QVERIFY2(StorePunches(cs, {}, &inserted, &error, withLoss), qPrintable(error));
        control<QPushButton>(view, "ButtonPunchesRefresh")->click();
        // The loss is dated 12:00, later than both punches, yet row 0 is still Dock's punch with
        // sequence 2: a loss does not become a row of the table.
        QCOMPARE(view.model().index(0, PunchListModel::ColSequence).data().toString(), QStringLiteral("2"));
        // Compared at the end, because the sentence about the loss follows the usual one with the
        // number of punches.
        QVERIFY2(control<QLabel>(view, "LabelPunchesStatus")
                     ->text()
                     .endsWith(QStringLiteral(" 200 punches were lost on the terminals before they were polled "
                                              "(latest: 200 on Gate, found 2026-03-02 12:00:00).")),
                 qPrintable(control<QLabel>(view, "LabelPunchesStatus")->text()));
        // A fresh list of answers for the next two clicks: the same file again, whose old content
        // the export must replace, then a folder.
        dialogs.fileAnswers = {file, ctx.folder()};
        exportButton->click();
        QFile withLossFile(file);
        QVERIFY(withLossFile.open(QIODevice::ReadOnly));
        // The loss must be the last line of the file. Sequence, user and name stay empty, "lost"
        // stands in the place of the kind, and the number of lost punches closes the line.
        QVERIFY(
            QString::fromUtf8(withLossFile.readAll())
                .endsWith(
                    QStringLiteral("%1,Gate,,,,2026-03-02 12:00:00,lost,,2026-03-02 12:00:00,200\r\n").arg(n.gate)));

        exportButton->click(); // a folder: cannot be written
        QVERIFY2(dialogs.messageTexts().last().startsWith(QStringLiteral("Cannot write ")),
                 qPrintable(dialogs.messageTexts().last()));
        // The first dialog asked for, the one that was cancelled, must have been the one for
        // saving a file.
        QCOMPARE(dialogs.asked.at(0).kind, AskedDialog::SaveFile);
    }
};

// The view tests show real widgets, so this main function creates a full application object rather
// than one without a GUI.
QTEST_MAIN(PunchListTest)
#include "PunchListTest.moc"
