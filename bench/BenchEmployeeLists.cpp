// The template and employee lists at full size, on SQLite and on a throwaway
// PostgreSQL server, each figure against its baseline on the same connection:
//  - LoadAllTemplates of 100,000 vTemplates rows, names looked up from a
//    100,000-name source, into the list's model, against one query loop that
//    reads the same rows into a vector (limit 3x);
//  - LoadEmployeeNames of 50,000 employees with 150,000 Templates rows,
//    against one query loop over those rows (limit 5x);
//  - sorting the 100,000 rows by name, then by Employee ID, against
//    std::stable_sort of the same keys with the same comparison (limit 3x).
// Ends with "RESULT load_all_templates_<engine> ...", "RESULT
// sort_name_then_id_<engine> ..." and "RESULT load_employee_names_<engine>
// ratio <x> limit <y> ok|over" per engine.
// Each figure is the median of its rounds over the baseline's median (it was
// the best of the rounds, which hid a slow first load). It also reports the
// resident memory before and after loading the 100,000-row list.
// Usage: bench_employee_lists [rows]   (default 100000; the names load uses half)

#include "base/AppContext.h"
#include "db/ConnectionPool.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EmployeeRowOrder.h"

#include "BenchFigures.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;

namespace {

// Times the product's list code against hand-written equivalents on the same freshly filled
// database and turns each pair into a ratio checked against a limit. main runs two measurements
// per engine, first on SQLite files and then on a PostgreSQL server if one starts. Each
// measurement creates its own database, inserts generated rows, alternates our run with the
// baseline round by round, and compares the results before trusting the timings. The list loaded
// for the memory figure stays alive and is reused by the sort rounds, so the load has to come
// first. A failure at any step ends up in the exit status.
constexpr int kRounds = 5;
constexpr double kLoadAllLimit = 3.0;
constexpr double kNamesLimit = 5.0;
constexpr double kSortLimit = 3.0;

// Returns fractional milliseconds, from nanoseconds divided by 1e6. Whatever the work returns is
// dropped, so callers check the outcome after the rounds. The tv::bench function of the same name
// takes an extra ok flag and is not imported here.
double timedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// A /proc/self/status figure in kB.
long statusKb(const char* key)
{
    // Gives -1 both when the file cannot be opened and when the key is not in it, so a printed -1
    // means "not known".
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match exact, so a key that is only the beginning of a longer one does
    // not match. A line "VmRSS:   20480 kB" is cut after the colon, trimmed to "20480 kB" and
    // split at the space, giving 20480.
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

QString templateOf(quint64 seed)
{
    // The same seed gives the same text on each run and engine. The modulus keeps the number
    // within 12 hex digits and the padding brings it to 18 characters: seed 1 gives 2654435761,
    // which is 9E3779B1 in hex, so the text is ten zeros followed by 9E3779B1.
    return QStringLiteral("%1").arg(seed * 2654435761u % 0xFFFFFFFFFFFFull, 18, 16, QLatin1Char('0')).toUpper();
}

// Random mixed-case names so the name sort has work to do.
QString nameOf(QRandomGenerator& random)
{
    QString name;
    // bounded(10) yields 0 to 9, so names have 5 to 14 letters.
    const int length = 5 + int(random.bounded(10));
    for (int i = 0; i < length; ++i) {
        const char c = char('a' + random.bounded(26));
        // Subtracting 32 turns a lower-case ASCII letter into its capital. The first letter is a
        // capital in each name, later ones about one time in five.
        name += QLatin1Char(i == 0 || random.bounded(5) == 0 ? char(c - 32) : c);
    }
    return name;
}

// Inserts rows of `columns` values in multi-row statements, values bound.
bool insertRows(const QString& cs, const QString& head, int columns, const std::vector<QVariantList>& rows)
{
    // With the six Templates columns this makes 600 bound values a statement. Databases cap that
    // number, so check it before raising this or adding columns.
    constexpr int kPerStatement = 100;
    SqlSession session(cs);
    // All batches share one transaction, which spares a commit per statement. A failed batch
    // returns before the commit at the end.
    if (!session.begin())
        return false;
    // Builds one row's placeholders: 2 columns give "(?,?)". Each row passed in must hold exactly
    // that many values.
    QString group = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        group += QStringLiteral(",?");
    group += QLatin1Char(')');
    for (size_t first = 0; first < rows.size(); first += kPerStatement) {
        // The last batch may be shorter: 250 rows go in as 100, 100 and 50.
        const size_t last = std::min(rows.size(), first + kPerStatement);
        QString sql = head;
        QVariantList params;
        for (size_t i = first; i < last; ++i) {
            sql += (i == first ? QString() : QStringLiteral(",")) + group;
            // Appends the row's values one by one to the flat list, in the same order as the
            // groups are added to the SQL, so each placeholder meets its own value.
            params += rows[i];
        }
        const SqlResult inserted = session.exec(sql, params);
        if (!inserted.ok()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(inserted.errorText()));
            return false;
        }
    }
    return session.commit();
}

bool addNames(const QString& cs, int count)
{
    // The fixed seed makes the names identical on both engines and in repeated runs, so their
    // sorts work on the same data.
    QRandomGenerator random(17);
    std::vector<QVariantList> rows;
    rows.reserve(size_t(count));
    for (int id = 1; id <= count; ++id)
        rows.push_back({id, nameOf(random)});
    return insertRows(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES "), 2, rows);
}

// The rows built in both measurements list their values in this column order; change them
// together.
const QString kTemplatesInsert =
    QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) VALUES ");

// The fields are filled by position from the caller's column list, so the two orders must agree.
struct PlainRow {
    QString userId, templateText, authority, reject, timeZone;
};

struct PlainTemplateRow {
    QString userId, machineId, templateText, authority, reject, timeZone;
};

// One query loop on the same pooled connection, the rows' texts into a vector.
template <typename Row>
size_t readPlain(const QString& cs, const QString& sql, const QStringList& columns)
{
    // Returns only the count, which callers compare with the rows they inserted. Building and
    // freeing the vector both fall inside the caller's timing, as the list model's do on our side.
    SqlSession session(cs);
    SqlResult rows = session.exec(sql);
    QList<int> index;
    // Positions are looked up by name once, before the loop, so the column order of SELECT * does
    // not matter and no row pays for a search.
    for (const QString& column : columns)
        index << rows.record().indexOf(column);
    // Reads from the row the query currently stands on, so it is only of use after a successful
    // next(). A NULL becomes an empty string.
    const auto text = [&](int i) {
        const QVariant v = rows.value(index[i]);
        return v.isNull() ? QString() : v.toString();
    };
    std::vector<Row> list;
    while (rows.next()) {
        // Decided at compile time, because the two row types take five and six texts and the wrong
        // branch would not compile.
        if constexpr (std::is_same_v<Row, PlainRow>)
            list.push_back({text(0), text(1), text(2), text(3), text(4)});
        else
            list.push_back({text(0), text(1), text(2), text(3), text(4), text(5)});
    }
    return list.size();
}

using tv::bench::median;
using tv::bench::Rounds;

// Returns true only when the data was set up, the results matched and both figures are within
// their limits.
bool measureLoadAllAndSort(const QString& engine, const QString& cs, int rows)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return false;
    }
    // One vTemplates row per employee; every employee has a name.
    std::vector<QVariantList> templateRows;
    // The remainders spread the values: ID 100 gets machine 1, authority 4, reject 70 and time
    // zone 4. Machines run from 1 to 10, reject from 60 to 149.
    templateRows.reserve(size_t(rows));
    for (int id = 1; id <= rows; ++id)
        templateRows.push_back({id, id % 10 + 1, templateOf(quint64(id)), id % 6, 60 + id % 90, id % 8});
    if (!addNames(cs, rows) || !insertRows(cs, kTemplatesInsert, 6, templateRows))
        return false;

    AppContext context;
    context.SystemConnectionString = cs;
    EmployeeNamesSource names(context);
    // Opened once and outside the timers, so the load figure covers looking names up but not
    // reading them in.
    if (!names.OpenEmployeeNamesSource().ok || names.nameCount() != rows) {
        std::fprintf(stderr, "%s: the names source did not open with %d names\n", qPrintable(engine), rows);
        return false;
    }
    // Holds a reference to the names source, which therefore has to outlive each load that uses
    // this look-up.
    const EmployeeNameLookup lookup = [&names](const QString& id) { return names.LookupEmployeeName(id); };

    // Memory of one loaded list.
    const long before = statusKb("VmRSS");
    // The rows to insert and the names source are already in memory when the first reading is
    // taken, so they do not count towards the growth.
    auto kept = std::make_unique<EmployeeListModel>(EmployeeListKind::Templates);
    DuplicateTemplateLists duplicates;
    if (!LoadAllTemplates(cs, lookup, *kept, duplicates) || kept->count() != rows) {
        std::fprintf(stderr, "%s: LoadAllTemplates gave %d rows\n", qPrintable(engine), kept->count());
        return false;
    }
    const long after = statusKb("VmRSS");
    // The growth is in kB, hence the 1024: 20,000 kB more for 100,000 rows prints as 205 bytes a
    // row. The peak belongs to the whole process and never falls, so the second engine's value
    // includes the first engine's run.
    std::printf("MEMORY %s list of %d rows: resident %ld kB before, %ld kB after (+%ld kB, %.0f bytes a row), "
                "peak so far %ld kB\n",
                qPrintable(engine), rows, before, after, after - before, (after - before) * 1024.0 / rows,
                statusKb("VmHWM"));

    Rounds load;
    const QStringList columns{QStringLiteral("UserID"), QStringLiteral("Template"), QStringLiteral("Authority"),
                              QStringLiteral("Reject"), QStringLiteral("TimeZone")};
    size_t plainCount = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A new model and new duplicate lists each round make every load start from empty;
        // destroying them is timed too.
        load.ours.push_back(timedMs([&] {
            EmployeeListModel model(EmployeeListKind::Templates);
            DuplicateTemplateLists lists;
            LoadAllTemplates(cs, lookup, model, lists);
        }));
        load.base.push_back(timedMs(
            [&] { plainCount = readPlain<PlainRow>(cs, QStringLiteral("SELECT * FROM vTemplates"), columns); }));
    }
    // A wrong row count makes the ratio meaningless, so both figures are reported as unmeasured,
    // which prints them as "over", and the sort is not run.
    if (plainCount != size_t(rows)) {
        std::fprintf(stderr, "%s: the plain query read %zu rows\n", qPrintable(engine), plainCount);
        tv::bench::ReportFigure(QStringLiteral("load_all_templates_") + engine, 0, kLoadAllLimit, false);
        tv::bench::ReportFigure(QStringLiteral("sort_name_then_id_") + engine, 0, kSortLimit, false);
        return false;
    }
    std::printf("%s LoadAllTemplates %d rows: %.1f ms, plain query loop %.1f ms (medians of %zu rounds)\n",
                qPrintable(engine), rows, median(load.ours), median(load.base), load.ours.size());

    // Sorting by name, then by Employee ID, from the same starting order.
    Rounds sort;
    for (int round = 0; round < kRounds; ++round) {
        // Undoes the previous round's sort. The keys are copied after this, so both sides start
        // from the same order.
        kept->sortRows(3, Qt::AscendingOrder); // a scrambled starting order
        struct Key {
            QString name;
            int id;
        };
        std::vector<Key> keys;
        keys.reserve(size_t(rows));
        for (const TUserNodeData& row : kept->rows())
            keys.push_back({row.SortName, row.UserID.toInt()});
        // Two sorts in a row, as the baseline does below. IDs are unique here, so the final order
        // follows the ID alone, while the name pass still costs its full time.
        sort.ours.push_back(timedMs([&] {
            kept->sortByHeaderClick(ColEmployeeName);
            kept->sortByHeaderClick(ColEmployeeID);
        }));
        sort.base.push_back(timedMs([&] {
            std::stable_sort(keys.begin(), keys.end(),
                             [](const Key& a, const Key& b) { return CompareFoldedText(a.name, b.name) < 0; });
            std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.id < b.id; });
        }));
        // Position by position, the list must show the same name as the sorted keys, or the two
        // timings did not measure the same work.
        for (size_t i = 0; i < keys.size(); ++i)
            if (kept->row(int(i)).SortName != keys[i].name) {
                std::fprintf(stderr, "%s: the sorts disagree at row %zu\n", qPrintable(engine), i);
                // The load was already measured and keeps its real ratio; only the sort is
                // reported as unmeasured.
                tv::bench::ReportFigure(QStringLiteral("load_all_templates_") + engine, load.ratio(), kLoadAllLimit);
                tv::bench::ReportFigure(QStringLiteral("sort_name_then_id_") + engine, 0, kSortLimit, false);
                return false;
            }
    }
    std::printf("%s sort %d rows by name, then by ID: %.1f ms, std::stable_sort of the keys %.1f ms (medians of %zu "
                "rounds)\n",
                qPrintable(engine), rows, median(sort.ours), median(sort.base), sort.ours.size());
    kept.reset();
    std::printf("MEMORY %s peak resident %ld kB\n", qPrintable(engine), statusKb("VmHWM"));

    bool ok = tv::bench::ReportFigure(QStringLiteral("load_all_templates_") + engine, load.ratio(), kLoadAllLimit);
    // The call stands before "&& ok" so that its RESULT line is printed even when the load figure
    // is over.
    ok = tv::bench::ReportFigure(QStringLiteral("sort_name_then_id_") + engine, sort.ratio(), kSortLimit) && ok;
    return ok;
}

bool measureNames(const QString& engine, const QString& cs, int employees)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return false;
    }
    // Three rows per employee: the first half on machines 1 and 2 with an
    // unassigned second version, the others taken off both machines.
    std::vector<QVariantList> templateRows;
    templateRows.reserve(size_t(employees) * 3);
    for (int id = 1; id <= employees; ++id) {
        // With 50,000 employees, IDs 1 to 25,000 are enrolled; the rest get the negated machine
        // numbers -1 and -2.
        const bool enrolled = id <= employees / 2;
        const QString t = templateOf(quint64(id));
        templateRows.push_back({id, enrolled ? 1 : -1, t, 1, 100, 0});
        templateRows.push_back({id, enrolled ? 2 : -2, t, 1, 100, 0});
        // The shifted seed makes this text differ from the employee's other two rows.
        templateRows.push_back({id, 0, templateOf(quint64(id) + 7), 1, 100, 0});
    }
    if (!addNames(cs, employees) || !insertRows(cs, kTemplatesInsert, 6, templateRows))
        return false;

    Rounds names;
    EmployeeNamesLoader loader;
    EmployeeNamesLoadDisplay display;
    // Needs the application object, which main creates first. Any time spent here during a load
    // counts towards our side.
    display.letMessagesRun = [] { QCoreApplication::processEvents(); };
    int loaded = 0;
    size_t plainCount = 0;
    const QStringList columns{QStringLiteral("UserID"),    QStringLiteral("MachineID"), QStringLiteral("Template"),
                              QStringLiteral("Authority"), QStringLiteral("Reject"),    QStringLiteral("TimeZone")};
    for (int round = 0; round < kRounds; ++round) {
        names.ours.push_back(timedMs([&] {
            // The loader and display are shared by the rounds, but the model is new each time, so
            // the count read below comes from this load alone.
            EmployeeListModel model(EmployeeListKind::Names);
            loader.LoadEmployeeNames(cs, EmployeeListNode::EmployeeNames, employees, model, display);
            loaded = model.count();
        }));
        names.base.push_back(timedMs(
            [&] { plainCount = readPlain<PlainTemplateRow>(cs, QStringLiteral("SELECT * FROM Templates"), columns); }));
    }
    // The model holds one row per employee while the plain loop reads all three Templates rows,
    // hence the factor 3. Both values come from the last round.
    if (loaded != employees || plainCount != size_t(employees) * 3) {
        std::fprintf(stderr, "%s: %d employees loaded, %zu rows read\n", qPrintable(engine), loaded, plainCount);
        return tv::bench::ReportFigure(QStringLiteral("load_employee_names_") + engine, 0, kNamesLimit, false);
    }
    std::printf("%s LoadEmployeeNames %d employees (%d Templates rows): %.1f ms, plain query loop %.1f ms (medians "
                "of %zu rounds)\n",
                qPrintable(engine), employees, employees * 3, median(names.ours), median(names.base),
                names.ours.size());
    return tv::bench::ReportFigure(QStringLiteral("load_employee_names_") + engine, names.ratio(), kNamesLimit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Anything below 100, including text that atoi reads as 0, becomes 100. The names measurement
    // gets half: 100,000 rows mean 50,000 employees and 150,000 Templates rows.
    const int rows = argc > 1 ? std::max(100, atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    const auto sqlite = [&](const char* file) -> QString {
        return QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QString::fromLatin1(file));
    };
    bool ok = measureLoadAllAndSort(QStringLiteral("sqlite"), sqlite("lists.db"), rows);
    // Measured before "&& ok" is evaluated, so a failure in the first measurement does not skip
    // this one.
    ok = measureNames(QStringLiteral("sqlite"), sqlite("names.db"), rows / 2) && ok;
    ClosePooledConnections();

    test::PgTestServer server;
    QString error;
    // Stops at the first step that fails, and that step's error is the one printed below. Skipping
    // PostgreSQL leaves the exit status to the SQLite results.
    if (server.start(&error) && server.createDatabase(QStringLiteral("lists"), &error)
        && server.createDatabase(QStringLiteral("names"), &error)) {
        ok = measureLoadAllAndSort(QStringLiteral("postgresql"), server.connectionString(QStringLiteral("lists")), rows)
             && ok;
        ok = measureNames(QStringLiteral("postgresql"), server.connectionString(QStringLiteral("names")), rows / 2)
             && ok;
        // Closed while the server object still exists, before it is destroyed at the end of main.
        ClosePooledConnections();
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ok ? 0 : 1;
}
