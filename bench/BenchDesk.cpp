// The desk at a site's size, as the operator waits on it: a logged-on main
// window (shown on the offscreen platform, so its lists lay out and paint),
// each figure against its baseline on the same data in the same run:
//  - desk_template_import_300k: "Import Templates from File" on the
//    Templates Backup page (300,000 lines, half of them employees the backup
//    holds) up to its summary, the list reloaded, against
//    `vaneadmin templates import` of the same file into the same database
//    (limit 2);
//  - names_page_enrolled_320k_<engine>, names_page_not_enrolled_50k_<engine>:
//    selecting "Enrolled" (50,000 employees, 320,000 template rows on 2,000
//    machines) and "Not Enrolled" (50,000 employees) in a desk just logged
//    on, so each load is the list's first, against one plain query of the
//    same rows into a vector: the faster of the page's statement and a
//    grouped statement over the whole table (limit 3);
//  - backup_list_320k_sqlite: selecting "Templates Database" with 320,000
//    vTemplates rows against a plain query loop into a vector (limit 1.5);
//  - backup_list_sort_320k_sqlite: a click on the "Employee Name" header of
//    that list, until the window has painted, against std::stable_sort of the
//    same keys with the same comparison (limit 3).
// Each figure is the median of its rounds over the median of the baseline's.
// Ends with one "RESULT <name> ratio <x> limit <y> ok|over" line per figure
// (bench::ReportFigure); the exit status is non-zero when one is over.
// Usage: bench_desk [employees [import|names|backup]]   (default 50000 and
// all three; the other sizes follow the number of employees)

#include "app/TFormMain.h"
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "network/NetworkTreeView.h"
#include "network/TreeNodeTag.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeRowOrder.h"

#include "BenchFigures.h"
#include "DeskTestContext.h"
#include "LoggedOnDesk.h"
#include "PgTestServer.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tv;
using namespace tv::test;

namespace {

// Fills databases with made-up employees in SQL, opens a logged-on window on them and times what
// an operator does there, taking turns with a plain baseline on the same data. Each measuring
// function also compares row counts, sums or summaries, and writes its ratio only after those
// checks pass. Main creates the figures first and hands out pointers to them, so their vector must
// not move. A database is filled before a window opens on it, and window and pooled connections
// are closed before its file is replaced.
constexpr int kRounds = 5;
constexpr int kTemplateColumn = 3; // "Template" of the template lists
constexpr int kImportRounds = 3;
constexpr double kImportLimit = 2.0;
constexpr double kNamesLimit = 3.0;
constexpr double kBackupLimit = 1.5;
constexpr double kSortLimit = 3.0;

// The work has to do its own waiting: callers that measure the window call processEvents inside
// it, or the painting would fall outside the time.
double timedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

struct Timings {
    std::vector<double> ours, base;
    // Medians keep one slow round from deciding: 310, 300 and 900 ms against 200 ms give 1.5. A
    // baseline of 0, as with no rounds, gives 0 instead of a division by zero.
    double ratio() const { return bench::median(base) > 0 ? bench::median(ours) / bench::median(base) : 0; }
    void print(const char* what) const
    {
        std::printf("%s: %.1f ms (median of %zu), baseline %.1f ms (median of %zu)\n", what, bench::median(ours),
                    ours.size(), bench::median(base), base.size());
    }
};

// Prints its own error and returns false, so callers can chain fills with && and stop at the first
// failure. The statement is cut to 200 characters in the message.
bool run(const QString& cs, const QString& sql, const QVariantList& params = {})
{
    SqlSession session(cs);
    const SqlResult result = session.exec(sql, params);
    if (!result.ok())
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql.left(200)), qPrintable(result.errorText()));
    return result.ok();
}

// Numbers 0 .. count-1 as the rows of n(i), on both engines.
QString numbers(const QString& insert, const QString& select)
{
    // The count is the first placeholder of the whole statement, so it comes first in the
    // parameters, before those of insert and select. A count of 3 gives 0, 1 and 2. The starting
    // row 0 has no condition, so a count of 0 would still give one row.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) ") + insert
           + QLatin1Char(' ') + select + QStringLiteral(" FROM n");
}

// Multiplying by the prime 7919 scatters the names against the UserIDs: of 50,000, users 1, 2 and
// 8 become Employee 0, 7919 and 5433. The names stay distinct as long as count is no multiple of
// 7919.
bool addNames(const QString& cs, int first, int count)
{
    return run(cs,
               numbers(QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName)"),
                       QStringLiteral("SELECT ? + i, 'Employee ' || CAST((i * 7919) % ? AS TEXT)")),
               {count, first, count});
}

// A template text of 18 digits.
QString templateExpression(const QString& seed)
{
    // Adding to a fixed base keeps the length equal for all seeds used here: seed 5 gives
    // 100000000000000005. Placeholders inside the seed take their place in the caller's parameter
    // order.
    return QStringLiteral("CAST(100000000000000000 + ") + seed + QStringLiteral(" AS TEXT)");
}

const QString kTemplatesInsert =
    QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone)");

// `employees` enrolled employees with 6.4 template rows each on 2,000
// machines (the last 0.4 an unassigned second version) and as many not
// enrolled, every other one with an unassigned template.
bool fillNamesSite(const QString& cs, int employees)
{
    // Integer arithmetic for 6.4 rows each: 50,000 employees give 320,000 rows, and 500 give
    // 3,200.
    const int rows = employees * 64 / 10;
    // i % employees picks the employee and i / employees the pass. Passes 0 to 5 put the same
    // template on six different machines: i = 50,001 is user 2 on machine (7 + 331) % 2000 + 1 =
    // 339. Pass 6 covers the first 20,000 employees, with machine 0 and a seed one higher, which
    // makes a second version. The last insert gives users 50,001, 50,003 and so on one template on
    // machine 0, so they count as not enrolled.
    return addNames(cs, 1, employees * 2)
           && run(cs,
                  numbers(kTemplatesInsert,
                          QStringLiteral("SELECT i % ? + 1, CASE WHEN i / ? >= 6 THEN 0 ELSE "
                                         "((i % ?) * 7 + (i / ?) * 331) % 2000 + 1 END, ")
                              + templateExpression(QStringLiteral("(i % ?) * 7919 + CASE WHEN i / ? >= 6 THEN 1 "
                                                                  "ELSE 0 END"))
                              + QStringLiteral(", 1, 100, 0")),
                  {rows, employees, employees, employees, employees, employees, employees})
           && run(cs,
                  numbers(kTemplatesInsert, QStringLiteral("SELECT ? + 2 * i, 0, ")
                                                + templateExpression(QStringLiteral("i"))
                                                + QStringLiteral(", 2, 90, 1")),
                  {employees / 2, employees + 1});
}

// The rows of a names page as one plain query gives them.
struct PlainNamesRow {
    QString userId, name;
    int versions = 0, inMachines = 0;
    QString templateText, authority, reject, timeZone;
};

// Sums by which two differently written statements are compared; the texts are not. For the
// enrolled page at full size the fill gives 50,000 rows, 70,000 versions (20,000 employees have
// two) and 300,000 machine rows.
struct PlainNames {
    size_t rows = 0;
    qint64 versions = 0, inMachines = 0;
    bool operator==(const PlainNames&) const = default;
};

// Reads by position, so a statement passed in must deliver the eight columns in the order of
// PlainNamesRow. The rows are kept in a vector first, so the time includes converting and storing
// them.
PlainNames readNamesPlain(const QString& cs, const QString& sql)
{
    SqlSession session(cs);
    SqlResult rows = session.exec(sql);
    // Holds rows by reference and so reads whichever row next() has reached. A null, as for an
    // employee without a template, becomes an empty string.
    const auto text = [&](int i) {
        const QVariant v = rows.value(i);
        return v.isNull() ? QString() : v.toString();
    };
    std::vector<PlainNamesRow> list;
    while (rows.next())
        list.push_back(
            {text(0), text(1), rows.value(2).toInt(), rows.value(3).toInt(), text(4), text(5), text(6), text(7)});
    PlainNames summary{list.size()};
    for (const PlainNamesRow& row : list) {
        summary.versions += row.versions;
        summary.inMachines += row.inMachines;
    }
    return summary;
}

// The same rows written the other way: grouped over the whole table, joined
// to the employees.
QString groupedNamesSql(bool enrolled)
{
    // DISTINCT leaves out MachineID, so one template stored on six machines is one version, while
    // any difference in authority, reject or time zone makes another.
    const QString versions = QStringLiteral(
        "v AS (SELECT UserID, COUNT(*) AS Versions FROM (SELECT DISTINCT UserID, Template, Authority, Reject, TimeZone "
        "FROM Templates) d GROUP BY UserID)");
    // m holds only users with a row on a real machine, and the inner join to it is what limits the
    // list to enrolled employees. The lowest ID among those rows supplies the template shown.
    if (enrolled)
        return QStringLiteral("WITH m AS (SELECT UserID, COUNT(*) AS InMachines, MIN(ID) AS FirstID FROM Templates "
                              "WHERE MachineID > 0 GROUP BY UserID), ")
               + versions
               + QStringLiteral(" SELECT e.UserID, e.FullName, v.Versions, m.InMachines, f.Template, f.Authority, "
                                "f.Reject, f.TimeZone FROM EmployeeNames e JOIN m ON m.UserID = e.UserID "
                                "LEFT JOIN v ON v.UserID = e.UserID LEFT JOIN Templates f ON f.ID = m.FirstID");
    // Left joins keep employees with no template rows at all; their missing OnMachines counts as 0
    // and passes the filter. The first template may come from any row here, because the employees
    // that remain have none on a machine.
    return QStringLiteral("WITH a AS (SELECT UserID, MIN(ID) AS FirstID, SUM(CASE WHEN MachineID > 0 THEN 1 ELSE 0 "
                          "END) AS OnMachines FROM Templates GROUP BY UserID), ")
           + versions
           + QStringLiteral(" SELECT e.UserID, e.FullName, COALESCE(v.Versions, 0), 0, f.Template, f.Authority, "
                            "f.Reject, f.TimeZone FROM EmployeeNames e LEFT JOIN a ON a.UserID = e.UserID "
                            "LEFT JOIN v ON v.UserID = e.UserID LEFT JOIN Templates f ON f.ID = a.FirstID "
                            "WHERE COALESCE(a.OnMachines, 0) = 0");
}

// A main window logged on to `cs`, shown.
struct Desk {
    // Returns only after the start-up has settled, or after ten seconds with a warning, so that
    // its work is not charged to the first measured action.
    explicit Desk(const QString& cs) : form(LoggedOnDesk(program, cs))
    {
        form->resize(1200, 800);
        form->show();
        // Shown, the window runs its start-up: the logon timer logs on again
        // and rebuilds the tree; measured is what follows.
        if (!QTest::qWaitFor([this] { return !form->TimerLogon->isActive(); }, 10000))
            std::fprintf(stderr, "the desk's start-up did not end within 10 s; measuring anyway\n");
        // Handles what the start-up left in the event queue, such as painting, before a caller
        // starts its timer.
        QApplication::processEvents();
    }
    // The window goes first, while its connections still exist, and the pool is closed after it.
    // The next Desk therefore starts without pooled connections, and a SQLite file can be
    // replaced.
    ~Desk()
    {
        form.reset();
        ClosePooledConnections();
    }
    // Selects a fixed node and waits until the window has painted.
    bool select(int kind)
    {
        // The pending events are handled before returning, so a timer around select covers the
        // painting as well as the load.
        const bool selected = form->TreeViewMain->selectNode(kind, kind);
        QApplication::processEvents();
        return selected;
    }
    EmployeeLists& lists() { return form->employeeLists(); }

    // Must stay declared before form: members are built in this order, and the constructor passes
    // program on to make the window.
    DeskTestContext program;
    std::unique_ptr<TFormMain> form;
};

// Writes the two ratios through the pointers. A failed check returns at once and leaves the figure
// in question as it was.
bool measureNamesPages(const QString& engine, const QString& cs, int employees, bench::Figure* enrolledFigure,
                       bench::Figure* notEnrolledFigure)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error) || !fillNamesSite(cs, employees)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return false;
    }
    // Gives the planner statistics on the rows just inserted; without them it could choose plans
    // for both page and baseline that do not suit tables of this size.
    SqlSession(cs).execDefinition(QStringLiteral("ANALYZE"));
    const DatabaseProvider provider = SqlSession(cs).provider();
    for (const bool enrolled : {true, false}) {
        Timings timings;
        PlainNames plain, grouped;
        // A value no list can have, so the check below passes only if a round has really read the
        // count.
        int shown = -1;
        for (int round = 0; round < kRounds; ++round) {
            {
                // A desk just logged on: the list's first load.
                Desk desk(cs);
                // The window is built outside the timer and closed at the end of this block,
                // before the plain queries run.
                timings.ours.push_back(timedMs([&] { desk.select(enrolled ? nkEnrolled : nkNotEnrolled); }));
                shown = desk.lists().VirtualStringTreeNames().rows().count();
            }
            const double page = timedMs([&] { plain = readNamesPlain(cs, EmployeeNamesPartSql(enrolled, provider)); });
            const double other = timedMs([&] { grouped = readNamesPlain(cs, groupedNamesSql(enrolled)); });
            // The faster statement is taken per round, which makes the baseline the stricter one:
            // 400 ms for the page's statement and 250 ms for the grouped one count as 250.
            timings.base.push_back(std::min(page, other));
            std::printf("  %s %s round %d: page %.1f ms; plain page statement %.1f ms, plain grouped %.1f ms\n",
                        qPrintable(engine), enrolled ? "enrolled" : "not enrolled", round + 1, timings.ours.back(),
                        page, other);
        }
        // The fill creates exactly `employees` users of each kind, so both pages must show that
        // number. The two plain statements must also agree on their sums, or the baseline would
        // not be doing the same work.
        if (!(plain == grouped) || plain.rows != size_t(employees) || shown != employees) {
            std::fprintf(stderr, "%s: the page shows %d rows; plain %zu/%lld/%lld, grouped %zu/%lld/%lld\n",
                         qPrintable(engine), shown, plain.rows, plain.versions, plain.inMachines, grouped.rows,
                         grouped.versions, grouped.inMachines);
            return false;
        }
        const QString what = QStringLiteral("%1 \"%2\" page, %3 employees")
                                 .arg(engine, enrolled ? QStringLiteral("Enrolled") : QStringLiteral("Not Enrolled"))
                                 .arg(employees);
        timings.print(qPrintable(what));
        (enrolled ? enrolledFigure : notEnrolledFigure)->ratio = timings.ratio();
    }
    return true;
}

// 320,000 vTemplates rows, each employee with several versions, 50,000 names.
bool fillBackup(const QString& cs, int employees)
{
    const int rows = employees * 64 / 10;
    // Seeding the template with i alone makes each text unique, so an employee has six or seven
    // different versions. Row i = 50,000 is user 1 on machine 332 with authority 2.
    // measureBackupList relies on this when it expects one list row per inserted row.
    return addNames(cs, 1, employees)
           && run(cs,
                  numbers(kTemplatesInsert, QStringLiteral("SELECT i % ? + 1, CASE WHEN i / ? >= 6 THEN 0 ELSE "
                                                           "((i % ?) * 7 + (i / ?) * 331) % 2000 + 1 END, ")
                                                + templateExpression(QStringLiteral("i"))
                                                + QStringLiteral(", i % 6, 100, 0")),
                  {rows, employees, employees, employees, employees});
}

size_t readBackupPlain(const QString& cs)
{
    struct Row {
        QString userId, templateText, authority, reject, timeZone;
    };
    SqlSession session(cs);
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM vTemplates"));
    const QSqlRecord record = rows.record();
    int index[5];
    int i = 0;
    // SELECT * leaves the column order to the view, so the positions are looked up by name once,
    // before the loop, and not for each row.
    for (const char* column : {"UserID", "Template", "Authority", "Reject", "TimeZone"})
        index[i++] = record.indexOf(QString::fromLatin1(column));
    const auto text = [&](int c) {
        const QVariant v = rows.value(index[c]);
        return v.isNull() ? QString() : v.toString();
    };
    // Rows are stored and not merely counted, so the baseline also pays for holding the list in
    // memory.
    std::vector<Row> list;
    while (rows.next())
        list.push_back({text(0), text(1), text(2), text(3), text(4)});
    return list.size();
}

// One window serves both figures: the sort rounds work on the list that the load rounds left
// filled.
bool measureBackupList(const QString& cs, int employees, bench::Figure* load, bench::Figure* sort)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error) || !fillBackup(cs, employees)) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(error));
        return false;
    }
    const int rows = employees * 64 / 10;
    Desk desk(cs);
    EmployeeListView& list = desk.lists().VirtualStringTreeTemplatesBackup();
    Timings loads;
    size_t plainRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Moves away from the page, outside the timer, so that the timed selection is a real
        // change of node in each round.
        desk.select(nkSystemSettings);
        loads.ours.push_back(timedMs([&] { desk.select(nkTemplatesBackup); }));
        loads.base.push_back(timedMs([&] { plainRows = readBackupPlain(cs); }));
    }
    // Both sides must have read every inserted row; a short list would make the time look better
    // than it is.
    if (list.rows().count() != rows || plainRows != size_t(rows)) {
        std::fprintf(stderr, "backup: the list shows %d rows, the plain loop read %zu\n", list.rows().count(),
                     plainRows);
        return false;
    }
    loads.print(qPrintable(QStringLiteral("sqlite \"Templates Backup\" page, %1 rows").arg(rows)));
    load->ratio = loads.ratio();

    // A header click from a scrambled order, until the window has painted.
    Timings sorts;
    QHeaderView* header = list.header();
    for (int round = 0; round < kRounds; ++round) {
        // Template texts rise with i while the names jump by 7919, so this order leaves the names
        // scattered and gives the sort real work.
        list.rows().sortRows(kTemplateColumn, Qt::AscendingOrder);
        // Built anew in each round, since the baseline sorts it in place and would otherwise start
        // from sorted keys the next time. The index makes each element carry a small payload along
        // with its name.
        std::vector<std::pair<QString, int>> keys;
        keys.reserve(size_t(rows));
        for (const TUserNodeData& row : list.rows().rows())
            keys.emplace_back(row.SortName, int(keys.size()));
        list.rows().sortByHeaderClick(kTemplateColumn); // the next name click starts ascending
        // A real mouse press five pixels inside the header section, so the time covers the whole
        // path from the event through the sort to the painting.
        sorts.ours.push_back(timedMs([&] {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(ColEmployeeName) + 5, 5));
            QApplication::processEvents();
        }));
        sorts.base.push_back(timedMs([&] {
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return CompareFoldedText(a.first, b.first) < 0; });
        }));
        // The sorted baseline tells what to expect: the lowest name in the first row and the
        // highest in the last, with the name column as the sort column. A click that missed, or
        // sorted downwards, ends the run here.
        if (list.rows().sortColumn() != ColEmployeeName || list.rows().row(0).SortName != keys.front().first
            || list.rows().row(rows - 1).SortName != keys.back().first) {
            std::fprintf(stderr, "backup: the header click did not sort by name\n");
            return false;
        }
    }
    sorts.print(qPrintable(QStringLiteral("sqlite \"Employee Name\" header click, %1 rows").arg(rows)));
    sort->ratio = sorts.ratio();
    return true;
}

// The file: `lines` employees, the first half of them in the backup already.
bool prepareImport(const QString& pristine, const QString& file, int lines, int employees)
{
    QString error;
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + pristine;
    // Users 1 to lines / 2 get an unassigned template. Names exist only for the first `employees`
    // users, so with 50,000 employees and 300,000 lines many rows have no name.
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error) || !addNames(cs, 1, employees)
        || !run(cs,
                numbers(kTemplatesInsert, QStringLiteral("SELECT i + 1, 0, ") + templateExpression(QStringLiteral("i"))
                                              + QStringLiteral(", 1, 100, 0")),
                {lines / 2})) {
        std::fprintf(stderr, "import: %s\n", qPrintable(error));
        return false;
    }
    // No pooled connection may still hold the database when it is copied for the rounds.
    ClosePooledConnections();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    // User 1 becomes 1,200000000000000001,3,80,2. File templates start with 2 and stored ones with
    // 1, and the other values differ too, so each user already stored is a change and not a
    // repeat.
    for (int user = 1; user <= lines; ++user)
        text += QByteArray::number(user) + ',' + QByteArray::number(200000000000000000LL + user) + ",3,80,2\r\n";
    return out.write(text) == text.size();
}

bool copyFresh(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so the old copy has to go first. In the first round there
    // is none, and the failed removal does not matter.
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool measureImport(const QTemporaryDir& folder, int lines, int employees, bench::Figure* figure)
{
    // The filled database is never opened again after preparation; desk and command line both work
    // on copies of it, so each import starts from the same state.
    const QString pristine = folder.filePath(QStringLiteral("import-pristine.db"));
    const QString work = folder.filePath(QStringLiteral("import.db"));
    const QString file = folder.filePath(QStringLiteral("templates.txt"));
    if (!prepareImport(pristine, file, lines, employees))
        return false;
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + work;
    // The text both programs must report. arg fills both places of %2: 300,000 lines give 150,000
    // new and 150,000 updated. main passes six times the employees, an even number, so the halves
    // are exact.
    const QString summary =
        QStringLiteral("OK, (%1) Templates Imported , (%2) New , (%2) Updated.").arg(lines).arg(lines / 2);
    Timings timings;
    for (int round = 0; round < kImportRounds; ++round) {
        if (!copyFresh(pristine, work))
            return false;
        {
            Desk desk(cs);
            // Loads the list before the timer starts; only the reload that follows the import is
            // measured.
            desk.select(nkTemplatesBackup);
            // Answers the dialogs without an operator: the file to open and Yes to the question.
            // They have to be queued before the menu entry is triggered.
            ScriptedDialogs dialogs;
            dialogs.fileAnswers << file;
            dialogs.messageAnswers << MsgResult::Yes;
            QAction* item = desk.lists().functionMenu().entry(ListMenuEntry::ImportTemplates);
            timings.ours.push_back(timedMs([&] {
                item->trigger();
                QApplication::processEvents();
            }));
            const int listed = desk.lists().VirtualStringTreeTemplatesBackup().rows().count();
            // The summary is the second message, after the question. value(1) gives an empty text
            // when it never came, which fails the comparison too. The reloaded list must hold one
            // row per line of the file.
            if (dialogs.messageTexts().value(1) != summary || listed != lines) {
                std::fprintf(stderr, "import: the desk said \"%s\" (%d dialogs) and lists %d rows\n",
                             qPrintable(dialogs.messageTexts().join(QStringLiteral(" | "))), int(dialogs.asked.size()),
                             listed);
                return false;
            }
        }
        // The desk has just imported everything, so without a new copy the command would find no
        // new users and do different work.
        if (!copyFresh(pristine, work))
            return false;
        QProcess vaneadmin;
        // Includes the start of the process, which belongs to the cost of running the command.
        timings.base.push_back(timedMs([&] {
            vaneadmin.start(
                QStringLiteral(TV_BENCH_PROGRAM_DIR "/vaneadmin"),
                {QStringLiteral("templates"), QStringLiteral("import"), file, QStringLiteral("--connection"), cs});
            // Waits up to ten minutes. A run that has not finished by then has no complete summary
            // to show and fails the check below.
            vaneadmin.waitForFinished(600000);
        }));
        const QString said = QString::fromUtf8(vaneadmin.readAllStandardOutput()).trimmed();
        if (vaneadmin.exitCode() != 0 || said != summary) {
            std::fprintf(stderr, "import: vaneadmin exit %d: %s\n", vaneadmin.exitCode(), qPrintable(said));
            return false;
        }
        std::printf("  import round %d: desk %.1f ms, vaneadmin %.1f ms\n", round + 1, timings.ours.back(),
                    timings.base.back());
    }
    timings.print(qPrintable(QStringLiteral("sqlite import of %1 lines, desk against vaneadmin").arg(lines)));
    figure->ratio = timings.ratio();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, which picks the platform. A value set by the
    // caller wins, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least 500 employees, which keeps the fills' divisions meaningful: 3,200 template rows and
    // 3,000 import lines.
    const int employees = argc > 1 ? std::max(500, atoi(argv[1])) : 50000;
    if (employees != 50000)
        std::printf("at %d employees instead of 50,000: the figures' names keep the full sizes\n", employees);
    QTemporaryDir folder;
    const auto sqlite = [&](const char* file) -> QString {
        return QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QString::fromLatin1(file));
    };

    struct Limited {
        bench::Figure figure;
        double limit;
    };
    std::vector<Limited> figures; // in the order measured
    // Returns a pointer into the vector, which stays valid only while the vector does not grow
    // beyond its reserved space.
    const auto add = [&figures](const char* name, double limit) {
        figures.push_back({{QString::fromLatin1(name)}, limit});
        return &figures.back().figure;
    };
    // Room for all figures of a full run: one import, two SQLite names pages, two for the backup
    // list and two PostgreSQL names pages. An eighth would move the vector and leave earlier
    // pointers dangling, so raise this number with each new figure.
    figures.reserve(7);
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto part = [&only](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    bool ok = true;
    // The call stands left of &&, here and below, so a part still runs after an earlier one has
    // failed.
    if (part("import"))
        ok = measureImport(folder, employees * 6, employees, add("desk_template_import_300k", kImportLimit)) && ok;
    if (part("names")) {
        bench::Figure* enrolled = add("names_page_enrolled_320k_sqlite", kNamesLimit);
        bench::Figure* notEnrolled = add("names_page_not_enrolled_50k_sqlite", kNamesLimit);
        ok = measureNamesPages(QStringLiteral("sqlite"), sqlite("names.db"), employees, enrolled, notEnrolled) && ok;
    }
    if (part("backup")) {
        bench::Figure* load = add("backup_list_320k_sqlite", kBackupLimit);
        bench::Figure* sort = add("backup_list_sort_320k_sqlite", kSortLimit);
        ok = measureBackupList(sqlite("backup.db"), employees, load, sort) && ok;
    }
    if (part("names")) {
        PgTestServer server;
        QString error;
        // Figures are added only once the server is up, so a skipped engine leaves no line without
        // a measurement.
        if (server.start(&error) && server.createDatabase(QStringLiteral("names"), &error)) {
            bench::Figure* enrolled = add("names_page_enrolled_320k_postgresql", kNamesLimit);
            bench::Figure* notEnrolled = add("names_page_not_enrolled_50k_postgresql", kNamesLimit);
            ok = measureNamesPages(QStringLiteral("postgresql"), server.connectionString(QStringLiteral("names")),
                                   employees, enrolled, notEnrolled)
                 && ok;
        } else {
            std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
        }
        // The pool is emptied while the server still exists; server is destroyed at the end of
        // this block.
        ClosePooledConnections();
    }

    if (!ok)
        std::printf("a run failed; the figures are not comparable\n");
    // One failed part spoils the whole run: ok goes into each report, and the exit status is then
    // non-zero whatever the ratios are.
    bool within = ok;
    // ReportFigure is called before `within` is looked at, so each figure gets its line even after
    // one was over.
    for (const Limited& f : figures)
        within = bench::ReportFigure(f.figure.name, f.figure.ratio, f.limit, ok) && within;
    return within ? 0 : 1;
}
