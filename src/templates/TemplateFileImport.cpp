/*
 * Reads user record lines from a file and stores them in Templates, inserting employees without a
 * matching row and updating the others. read() parses line by line and gathers good records in
 * m_pending. storePending() writes such a batch through BatchStore in one transaction and, when
 * that fails, stores its lines singly so that a bad record costs just its own line. Lines that
 * cannot be parsed or stored are counted and reported through lineFailed() without ending the run.
 * BatchStore keeps pointers into m_pending, which must not change while it works.
 */
#include "templates/TemplateFileImport.h"

#include "db/SqlSession.h"
#include "templates/TemplateFileReader.h"
#include "templates/TemplateProgress.h"

#include <QFile>
#include <QHash>
#include <QIODevice>

#include <span>

namespace tv {

namespace {

// Users per statement: a chunk binds at most 9 values per user, below the
// limits of SQLite and PostgreSQL. ODBC back ends (Access) take neither
// multi-row VALUES nor CASE, so there every user is one plain statement.
constexpr qsizetype kUsersPerStatement = 100;

// One employee of a batch: the last of its lines wins, as it would when the
// lines were stored one after the other.
struct BatchUser {
    const UserRecordLine* record = nullptr;
    int lines = 0;    // lines of the batch for this employee
    int existing = 0; // rows matched before the batch
};

using UserChunk = std::span<BatchUser* const>;

// Repeats item with the separator between: "?" three times with "," gives "?,?,?". A count of 0
// gives an empty text.
QString placeholders(const QString& item, qsizetype count, const QString& separator)
{
    QString text;
    text.reserve((item.size() + separator.size()) * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            text += separator;
        text += item;
    }
    return text;
}

// Works on the caller's session and neither begins nor commits. When store() returns false,
// earlier chunks may already have changed rows, so the caller must not commit.
class BatchStore {
public:
    BatchStore(SqlSession& db, int machineId) : m_db(db), m_machineId(machineId)
    {
        // With 1 user per statement, insert() has a single VALUES group and update() takes its
        // plain branch, the forms ODBC back ends accept.
        m_perStatement = db.provider() == DatabaseProvider::ODBC ? 1 : kUsersPerStatement;
    }

    // Stores the lines (in file order) on the session: new employees are
    // inserted, existing ones updated. False with the error text.
    bool store(std::span<const UserRecordLine> lines, TemplateImportCounters& effect, QString& error)
    {
        std::vector<BatchUser> users;
        users.reserve(lines.size());
        QHash<int, size_t> indexOf;
        indexOf.reserve(qsizetype(lines.size()));
        for (const UserRecordLine& line : lines) {
            const auto found = indexOf.constFind(line.UserID);
            if (found == indexOf.cend()) {
                indexOf.insert(line.UserID, users.size());
                users.push_back({&line, 1, 0});
            } else {
                users[*found].record = &line;
                ++users[*found].lines;
            }
        }
        // Pointers into users stay valid from here on, since nothing is added to it any more.
        std::vector<BatchUser*> all;
        all.reserve(users.size());
        for (BatchUser& user : users)
            all.push_back(&user);
        if (!forEachChunk(all, [&](UserChunk chunk) { return countExisting(chunk, indexOf, users, error); }))
            return false;

        std::vector<BatchUser*> inserts, updates;
        // The counters are those of storing line by line. A new employee with 3 lines counts 1
        // added and 2 updated. One with 2 rows and 3 lines counts 6 updated, though the single
        // UPDATE rewrites 2 rows; expectedRewrites holds that 2 for the check below.
        TemplateImportCounters expected;
        int expectedRewrites = 0;
        for (BatchUser& user : users) {
            if (user.existing == 0) {
                inserts.push_back(&user);
                expected.added += 1;
                expected.updated += user.lines - 1; // each later line rewrites the new row
            } else {
                updates.push_back(&user);
                expected.updated += user.existing * user.lines;
                expectedRewrites += user.existing;
            }
        }
        int inserted = 0, rewritten = 0;
        if (!forEachChunk(inserts, [&](UserChunk chunk) { return insert(chunk, inserted, error); })
            || !forEachChunk(updates, [&](UserChunk chunk) { return update(chunk, rewritten, error); }))
            return false;
        // A single line needs no estimate: the row counts reported by the statement are the
        // effect. The line-by-line retry relies on this, as it skips the comparison that may have
        // refused the batch.
        if (lines.size() == 1) {
            effect.added += inserted;
            effect.updated += rewritten;
            return true;
        }
        // A batch's counters are worked out from the rows counted first; when
        // the statements changed other numbers of rows the batch is not taken.
        if (inserted != int(inserts.size()) || rewritten != expectedRewrites) {
            error = QStringLiteral("The rows changed differ from the rows counted.");
            return false;
        }
        effect.added += expected.added;
        effect.updated += expected.updated;
        return true;
    }

private:
    // Hands users to work in slices of at most m_perStatement and stops at the first failure. With
    // 100 per statement, 250 users make slices of 100, 100 and 50; an empty list makes no call.
    template <typename Work>
    bool forEachChunk(const std::vector<BatchUser*>& users, Work work)
    {
        for (size_t at = 0; at < users.size(); at += size_t(m_perStatement)) {
            const size_t count = std::min(size_t(m_perStatement), users.size() - at);
            if (!work(UserChunk(users.data() + at, count)))
                return false;
        }
        return true;
    }

    // Without a machine the condition is empty, so counting and updating cover the employee's rows
    // of all machines.
    QString machineCondition() const { return m_machineId > 0 ? QStringLiteral(" AND MachineID=?") : QString(); }

    void bindMachine(QVariantList& params) const
    {
        if (m_machineId > 0)
            params << m_machineId;
    }

    bool countExisting(UserChunk chunk, const QHash<int, size_t>& indexOf, std::vector<BatchUser>& users,
                       QString& error)
    {
        QVariantList params;
        for (const BatchUser* user : chunk)
            params << user->record->UserID;
        bindMachine(params);
        SqlResult rows = m_db.exec(QStringLiteral("SELECT UserID, COUNT(*) FROM Templates WHERE UserID IN (")
                                       + placeholders(QStringLiteral("?"), qsizetype(chunk.size()), QStringLiteral(","))
                                       + QLatin1Char(')') + machineCondition() + QStringLiteral(" GROUP BY UserID"),
                                   params);
        if (!rows.ok()) {
            error = rows.errorText();
            return false;
        }
        // GROUP BY returns no row for an employee without matches, whose existing then stays 0 and
        // leads to an insert. The IDs that do come back were asked for, so the lookup finds them.
        while (rows.next())
            users[indexOf.value(rows.value(0).toInt())].existing = rows.value(1).toInt();
        return true;
    }

    bool insert(UserChunk chunk, int& inserted, QString& error)
    {
        QVariantList params;
        params.reserve(qsizetype(chunk.size()) * 6);
        for (const BatchUser* user : chunk) {
            const UserRecordLine& r = *user->record;
            // The order must match the column list below. For the whole backup a new row gets
            // MachineID 0.
            params << r.UserID << m_machineId << r.Template << r.Authority << r.Reject << r.TimeZone;
        }
        SqlResult result = m_db.exec(
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) VALUES ")
                + placeholders(QStringLiteral("(?,?,?,?,?,?)"), qsizetype(chunk.size()), QStringLiteral(",")),
            params);
        if (!result.ok()) {
            error = result.errorText();
            return false;
        }
        inserted += result.rowsAffected();
        return true;
    }

    // One employee: a plain UPDATE. More: one CASE over the user IDs per
    // column (no UPDATE ... FROM, which the engines write differently).
    bool update(UserChunk chunk, int& rewritten, QString& error)
    {
        QString sql;
        QVariantList params;
        if (chunk.size() == 1) {
            const UserRecordLine& r = *chunk.front()->record;
            sql = QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?")
                  + machineCondition();
            params << r.Template << r.Authority << r.Reject << r.TimeZone << r.UserID;
        } else {
            const qsizetype count = qsizetype(chunk.size());
            // PostgreSQL takes untyped values in a CASE as text: the integer columns cast theirs.
            const auto column = [&](const QString& name, const QString& value, auto field) -> QString {
                for (const BatchUser* user : chunk)
                    params << user->record->UserID << field(*user->record);
                return name + QStringLiteral("=CASE UserID ")
                       + placeholders(QStringLiteral("WHEN ? THEN ") + value, count, QStringLiteral(" "))
                       + QStringLiteral(" END");
            };
            const QString integer = QStringLiteral("CAST(? AS INTEGER)");
            QStringList assignments;
            assignments << column(QStringLiteral("Template"), QStringLiteral("?"),
                                  [](const UserRecordLine& r) { return QVariant(r.Template); });
            assignments << column(QStringLiteral("Authority"), integer,
                                  [](const UserRecordLine& r) { return QVariant(r.Authority); });
            assignments << column(QStringLiteral("Reject"), integer,
                                  [](const UserRecordLine& r) { return QVariant(r.Reject); });
            assignments << column(QStringLiteral("TimeZone"), integer,
                                  [](const UserRecordLine& r) { return QVariant(r.TimeZone); });
            for (const BatchUser* user : chunk)
                params << user->record->UserID;
            // The WHERE must list the same users as the CASEs: a CASE without a match yields NULL
            // and would wipe the columns of other employees.
            sql = QStringLiteral("UPDATE Templates SET ") + assignments.join(QStringLiteral(", "))
                  + QStringLiteral(" WHERE UserID IN (") + placeholders(QStringLiteral("?"), count, QStringLiteral(","))
                  + QLatin1Char(')') + machineCondition();
        }
        // Bound last in both branches, because the machine condition ends the statement.
        bindMachine(params);
        SqlResult result = m_db.exec(sql, params);
        if (!result.ok()) {
            error = result.errorText();
            return false;
        }
        rewritten += result.rowsAffected();
        return true;
    }

    SqlSession& m_db;
    int m_machineId;
    qsizetype m_perStatement;
};

} // namespace

TemplateFileImport::TemplateFileImport(const QString& connectionString, int machineId)
    : m_connectionString(connectionString), m_machineId(machineId)
{}

QString TemplateFileImport::interruptedText()
{
    return InterruptedByUserText();
}

QString TemplateFileImport::statusText(const QString& line)
{
    return QStringLiteral("Importing Record \"") + line + QStringLiteral("\" , Please wait ...");
}

QString TemplateFileImport::summaryText(const TemplateImportCounters& c)
{
    if (c.errors > 0)
        return QStringLiteral("OK, (%1) Templates Imported , (%2) New , (%3) Updated. with (%4) Errors.")
            .arg(c.imported)
            .arg(c.added)
            .arg(c.updated)
            .arg(c.errors);
    return QStringLiteral("OK, (%1) Templates Imported , (%2) New , (%3) Updated.")
        .arg(c.imported)
        .arg(c.added)
        .arg(c.updated);
}

bool TemplateFileImport::runFile(const QString& path, const TemplateImportEvents& events)
{
    // read() resets these as well, but is not reached when the file cannot be opened; the counters
    // of an earlier run must not survive that.
    m_counters = {};
    m_interrupted = false;
    TemplateFileReader reader;
    if (!reader.open(path)) {
        m_error = reader.errorText();
        return false;
    }
    return read(reader, events);
}

bool TemplateFileImport::run(QIODevice& file, const TemplateImportEvents& events)
{
    TemplateFileReader reader;
    reader.setDevice(file);
    return read(reader, events);
}

bool TemplateFileImport::read(TemplateFileReader& reader, const TemplateImportEvents& events)
{
    m_counters = {};
    m_interrupted = false;
    m_error.clear();
    m_pending.clear();
    m_pendingLineNumbers.clear();
    m_pending.reserve(size_t(m_batchSize));
    int lineNumber = 0;
    while (reader.hasMore()) {
        // Asked before the next line is read, so a stop loses no line already taken. The break
        // still leads to storePending below.
        if (events.nextLine && events.nextLine()) {
            m_interrupted = true;
            m_error = interruptedText();
            break;
        }
        bool overlong = false, nul = false;
        const QString line = reader.next(overlong, nul);
        // Checked before the line is numbered or parsed, so what a failed read returned is not
        // taken for a record.
        if (reader.failed())
            break;
        ++lineNumber;
        if (events.lineRead)
            events.lineRead(line);
        UserRecordLine record;
        QString lineError;
        if (overlong)
            lineError = QStringLiteral("Line longer than %1 characters.").arg(maxLineBytes);
        else if (nul) // a text column of PostgreSQL cannot hold it: refused on every engine
            lineError = QStringLiteral("Line holds a NUL character.");
        // A line already refused for its length or a NUL is not parsed, which keeps the first
        // reason as its error.
        if (!lineError.isEmpty() || !ReadUserRecordLine(line, record, lineError)) {
            lineFailed(events, lineNumber, lineError);
            continue;
        }
        // Counts lines that parse. One that cannot be stored later is added to errors as well.
        ++m_counters.imported;
        m_pending.push_back(std::move(record));
        m_pendingLineNumbers.push_back(lineNumber);
        if (qsizetype(m_pending.size()) >= m_batchSize)
            storePending(events);
    }
    // Stores the rest: with batches of 10000, 25000 good lines leave 5000 for this call. It also
    // runs after a stop or a read error, so good lines read before that are kept.
    storePending(events);
    if (reader.failed()) {
        m_error = reader.errorText();
        return false;
    }
    // Failed lines do not make the run fail; the caller finds them in the counters.
    return !m_interrupted;
}

void TemplateFileImport::lineFailed(const TemplateImportEvents& events, int lineNumber, const QString& error)
{
    ++m_counters.errors;
    if (events.lineFailed)
        events.lineFailed(lineNumber, error);
}

void TemplateFileImport::storePending(const TemplateImportEvents& events)
{
    if (m_pending.empty())
        return;
    TemplateImportCounters effect;
    QString error;
    bool stored = false;
    {
        SqlSession db(m_connectionString);
        if (db.isOpen() && db.begin()) {
            BatchStore store(db, m_machineId);
            // commit() runs only when the whole batch was stored. The effect is added to the
            // totals after a successful commit, so a refused batch leaves no counts behind.
            stored = store.store(m_pending, effect, error) && db.commit();
        }
    }
    if (stored) {
        m_counters.added += effect.added;
        m_counters.updated += effect.updated;
    } else {
        // The batch was not taken as a whole: each line on its own, outside a
        // transaction, so that a connection the server dropped is opened again.
        for (size_t i = 0; i < m_pending.size(); ++i) {
            SqlSession db(m_connectionString);
            TemplateImportCounters one;
            BatchStore store(db, m_machineId);
            // Gives the reason when the session did not open; a failing statement replaces it with
            // its own error.
            error = db.errorText();
            if (db.isOpen() && store.store(std::span<const UserRecordLine>(&m_pending[i], 1), one, error)) {
                m_counters.added += one.added;
                m_counters.updated += one.updated;
            } else {
                lineFailed(events, m_pendingLineNumbers[i], error);
            }
        }
    }
    // Emptied whatever the outcome, since failed lines have been reported and must not be tried
    // again with the next batch.
    m_pending.clear();
    m_pendingLineNumbers.clear();
}

} // namespace tv
