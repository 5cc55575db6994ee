// Template files without windows, on both database engines: export and
// import round trip into one machine and into the whole backup, the line
// rules and damaged files, batches that count exactly like line-by-line
// storing, a stop, a file that fails while it is read, and a database that
// refuses writes or drops the connection half-way.

#include "base/FileHelpers.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "templates/TemplateFileExport.h"
#include "templates/TemplateFileImport.h"

#include "TestDatabases.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

using namespace tv;
using namespace tv::test;

namespace {

// Both templates have 18 characters, the length the import takes; the 16-character one in
// lineRules counts as an error. Two different values let a test see whether a row was overwritten.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");

// The resolved result is dereferenced without a check, so the caller must pass a connection string
// that resolves.
bool isSqlite(const QString& cs)
{
    return ResolveConnectionString(cs)->provider == DatabaseProvider::SQLite;
}

// Reject and TimeZone are stored as 0, so other values found later must come from an imported
// file. A failed QVERIFY leaves this helper but not the test that called it; the failure is still
// recorded.
void addRow(const QString& cs, int user, int machine, const QString& templ, int authority = 1)
{
    QVERIFY(
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                                  "VALUES (?, ?, ?, ?, 0, 0)"),
                   {user, machine, templ, authority}));
}

// "UserID MachineID Template Authority Reject TimeZone" of every row, in ID order.
QStringList tableRows(const QString& cs)
{
    QStringList rows;
    SqlSession db(cs);
    // Ordering by ID shows the rows as they were inserted: an updated row keeps its place, while
    // one deleted and inserted again would move to the end.
    SqlResult r = db.exec(
        QStringLiteral("SELECT UserID, MachineID, Template, Authority, Reject, TimeZone FROM Templates ORDER BY ID"));
    while (r.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(r.value(0).toInt())
                    .arg(r.value(1).toInt())
                    .arg(r.value(2).toString())
                    .arg(r.value(3).toInt())
                    .arg(r.value(4).toInt())
                    .arg(r.value(5).toInt());
    return rows;
}

// The fields are text, so a test can put a blank or a letter into the employee number. MachineID
// does not appear in an exported line; the import decides which machine the rows go to.
TUserNodeData listRow(const QString& user, const QString& templ, const QString& authority)
{
    TUserNodeData row;
    row.UserID = user;
    row.MachineID = QStringLiteral("4");
    row.Template = templ;
    row.Authority = authority;
    row.Reject = QStringLiteral("0");
    row.TimeZone = QStringLiteral("0");
    return row;
}

using Counts = QList<int>; // imported, new, updated, errors

// One list lets a single QCOMPARE check the four counters together. The order matters, since
// batchesCountLikeSingleLines reads imported with at(0) and errors with at(3).
Counts counts(const TemplateImportCounters& c)
{
    return {c.imported, c.added, c.updated, c.errors};
}

// Employees run from "from" to from + count - 1. The line of a one-digit employee has 28 bytes: 2
// for number and comma, 18 for the template, 6 for ",1,0,0" and 2 for the line end.
QByteArray lines(int from, int count)
{
    QByteArray text;
    for (int user = from; user < from + count; ++user)
        text += QByteArray::number(user) + ',' + kT1.toLatin1() + ",1,0,0\r\n";
    return text;
}

// Gives its bytes, then fails as a disk or a share going away would.
class FailingDevice : public QIODevice {
public:
    // failAt must not exceed the size of bytes, because readData copies up to that offset without
    // looking at the array's length.
    FailingDevice(const QByteArray& bytes, qint64 failAt) : m_bytes(bytes), m_failAt(failAt) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_at >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        // The read that would cross the failing offset is cut short, so the bytes before it still
        // reach the reader and the error comes with the next call.
        const qint64 n = std::min(maxSize, m_failAt - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    qint64 m_at = 0;
};

} // namespace

class TemplateFilesTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    // The tests share this folder, which is removed with the test object. Data rows reuse names
    // such as rules.txt, so a test has to write its file before it reads it.
    QTemporaryDir folder;

    QString writeFile(const QString& name, const QByteArray& bytes) { return WriteTestFile(folder, name, bytes); }

    // Returns the counters alone and drops the result of runFile, so tests that check success or
    // the error text create their own TemplateFileImport. Machine 0 stands for the whole backup.
    TemplateImportCounters import(const QString& cs, int machine, const QString& path, int batch = 1000)
    {
        TemplateFileImport run(cs, machine);
        run.setBatchSize(batch);
        run.runFile(path);
        return run.counters();
    }

private slots:
    void initTestCase() { dbs.start(); }

    void roundTripIntoMachine_data() { TestDatabases::addEngineRows(); }
    void roundTripIntoMachine()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString path = folder.filePath(QStringLiteral("machine4-%1.txt").arg(engine));
        // The file exists before the export, so the byte comparison below would fail if the export
        // appended to it or left old lines behind.
        writeFile(QFileInfo(path).fileName(), "old contents that the export replaces\r\n\r\n\r\n");
        QList<int> exported;
        // The blank in " 30" stays in the written line, while the callback gets the number 30. The
        // import must then trim the field to store employee 30.
        const TemplateExportResult result =
            ExportTemplatesToFile(path,
                                  {listRow(QStringLiteral("12"), kT1, QStringLiteral("1")),
                                   listRow(QStringLiteral(" 30"), kT2, QStringLiteral("3"))},
                                  [&](int user) { exported << user; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(exported, (QList<int>{12, 30}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("12,0A1B2C3D4E5F607182,1,0,0\r\n 30,111111111111111111,3,0,0\r\n"));

        // The first run finds neither employee on machine 9 and adds two rows. The second finds
        // both and updates them, so the table still has two rows.
        QCOMPARE(counts(import(cs, 9, path)), (Counts{2, 2, 0, 0}));
        QCOMPARE(counts(import(cs, 9, path)), (Counts{2, 0, 2, 0}));
        QCOMPARE(tableRows(cs), (QStringList{QStringLiteral("12 9 0A1B2C3D4E5F607182 1 0 0"),
                                             QStringLiteral("30 9 111111111111111111 3 0 0")}));
    }

    void exportStopsAtFirstBadRow()
    {
        const QString path = folder.filePath(QStringLiteral("bad-row.txt"));
        // The second row ends the export, so the third with its empty template is not reached and
        // the error speaks of x7. The line written before it stays in the file.
        const TemplateExportResult result =
            ExportTemplatesToFile(path, {listRow(QStringLiteral("12"), kT1, QStringLiteral("1")),
                                         listRow(QStringLiteral("x7"), kT1, QStringLiteral("1")),
                                         listRow(QStringLiteral("30"), QString(), QStringLiteral("1"))});
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("'x7' is not a valid integer value"));
        QCOMPARE(result.written, 1);
        QCOMPARE(QFileInfo(path).size(), qint64(strlen("12,0A1B2C3D4E5F607182,1,0,0\r\n")));

        // The list is empty, so no row can cause this failure; it comes from the folder that does
        // not exist.
        const TemplateExportResult noFolder =
            ExportTemplatesToFile(folder.filePath(QStringLiteral("missing/x.txt")), {});
        QVERIFY(!noFolder.ok);
        QVERIFY(!noFolder.error.isEmpty());
    }

    void wholeBackupImport_data() { TestDatabases::addEngineRows(); }
    void wholeBackupImport()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Employee 12 has three copies, one of them under -5. Employee 7 is not in the file and
        // must come through unchanged.
        addRow(cs, 12, 4, kT2);
        addRow(cs, 12, 9, kT2);
        addRow(cs, 12, -5, kT2);
        addRow(cs, 7, 4, kT2);
        const QString path = writeFile(QStringLiteral("backup-%1.txt").arg(engine),
                                       "12,0A1B2C3D4E5F607182,2,5,6\r\n30,0A1B2C3D4E5F607182,1,0,0\r\n");
        // With machine 0 the line of employee 12 is written over its three rows, while employee 30
        // has none and gets a new row under machine 0. The updated counter therefore counts rows,
        // not lines: two lines give 1 new and 3 updated.
        QCOMPARE(counts(import(cs, 0, path)), (Counts{2, 1, 3, 0}));
        QCOMPARE(tableRows(cs), (QStringList{QStringLiteral("12 4 0A1B2C3D4E5F607182 2 5 6"),
                                             QStringLiteral("12 9 0A1B2C3D4E5F607182 2 5 6"),
                                             QStringLiteral("12 -5 0A1B2C3D4E5F607182 2 5 6"),
                                             QStringLiteral("7 4 111111111111111111 1 0 0"),
                                             QStringLiteral("30 0 0A1B2C3D4E5F607182 1 0 0")}));
    }

    // Every line of a file counts once: as imported, as an error, or both
    // when it was read but could not be stored.
    void lineRules_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("errors");
        // The rows repeat this line with the same employee, so the second one updates what the
        // first one added. That is why lineRules expects at most one new row.
        const QByteArray good = "1234,0A1B2C3D4E5F607182,1,0,0";
        QByteArray utf16("\xFF\xFE", 2);
        for (const char c : good + "\r\n" + good + "\r\n")
            utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        QByteArray utf16be("\xFE\xFF", 2);
        for (const char c : good + "\n" + good)
            utf16be += QByteArray(1, '\0') + QByteArray(1, c);
        // 20 MB stays under the 32 MB bound, so the file is accepted. The long line must end as
        // one error and the good line behind it must still be imported.
        QByteArray huge(20 * 1024 * 1024, 'A');
        huge += "\r\n" + good + "\r\n";
        for (const char* engine : {"sqlite", "postgresql"}) {
            // Returning the QTestData reference lets a row go on with its content and numbers
            // after the engine has filled the first column.
            const auto row = [engine](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", engine, name) << QString::fromLatin1(engine);
            };
            row("CR LF") << good + "\r\n" + good + "\r\n" << 2 << 0;
            row("LF only, no final end") << good + "\n" + good << 2 << 0;
            row("CR only") << good + "\r" + good + "\r" << 2 << 0;
            row("blank line") << good + "\r\n\r\n" + good + "\r\n" << 2 << 1;
            row("four fields") << QByteArray("1234,0A1B2C3D4E5F607182,1,0\r\n") + good << 1 << 1;
            row("16-character template") << QByteArray("1234,0A1B2C3D4E5F6071,1,0,0\r\n") + good << 1 << 1;
            row("trailing comma") << QByteArray("1234,0A1B2C3D4E5F607182,1,0,0,\r\n") << 1 << 0;
            row("blanks around fields") << QByteArray("  1234 , 0A1B2C3D4E5F607182 ,1, 0 ,0  \r\n") << 1 << 0;
            // 14 characters and four NULs add up to 18, so a check of the length alone would
            // accept this template.
            row("NUL inside the template")
                << QByteArray("1234,0A1B2C3D4E5F60") + QByteArray(4, '\0') + ",1,0,0\r\n" + good << 1 << 1;
            // The length is given because the bytes contain NULs, where a plain C string would
            // end. CR LF, LF and CR split them into four pieces, hence four errors.
            row("binary junk") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8", 18) << 0 << 4;
            row("UTF-16 LE with its mark") << utf16 << 2 << 0;
            row("UTF-16 BE with its mark, no final end") << utf16be << 2 << 0;
            row("UTF-8 with its mark") << "\xEF\xBB\xBF" + good + "\r\n" + good << 2 << 0;
            row("20 MB in one line") << huge << 1 << 1;
        }
    }
    void lineRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, imported);
        QFETCH(int, errors);
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString path = writeFile(QStringLiteral("rules.txt"), content);
        QStringList statusTexts;
        TemplateFileImport run(cs, 9);
        // The braces fill the callbacks in order: stop question, status text, failed line. Bad
        // lines do not make the run fail; they show in the counters.
        QVERIFY(run.runFile(path, {nullptr, [&](const QString& line) { statusTexts << line; }, nullptr}));
        QCOMPARE(run.counters().imported, imported);
        QCOMPARE(run.counters().errors, errors);
        QCOMPARE(run.counters().added, std::min(imported, 1));
        // Good and bad lines alike give one status text, and the separate line count must agree
        // with that number.
        QCOMPARE(statusTexts.size(), CountTemplateFileLines(path, nullptr));
        for (const QString& text : statusTexts)
            QVERIFY(text.size() <= TemplateFileImport::maxLineBytes);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Templates WHERE MachineID=9")), std::min(imported, 1));
    }

    // Only a regular file within the size bound is read: a device, a pipe,
    // a folder, a link to a device and a file larger than the bound are
    // refused at once (reading /dev/zero would never end), by the import and
    // by the line count the desk's gauge takes.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("link to /dev/zero") << "link";
        QTest::newRow("named pipe without a writer") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("larger than the bound") << "large";
    }
    void refusedFiles()
    {
        QFETCH(QString, kind);
        QString path = kind;
        QString expected = TemplateFileReader::notRegularText(path);
        if (kind == QLatin1String("link")) {
            path = folder.filePath(QStringLiteral("zero.txt"));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("fifo")) {
            path = folder.filePath(QStringLiteral("pipe.txt"));
            // Opening a pipe for reading normally blocks until a writer appears, so an import that
            // simply opened it would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = folder.filePath(QStringLiteral("sub.txt"));
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("large")) {
            path = folder.filePath(QStringLiteral("large.txt"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte above the bound is the smallest size that must be refused.
            QVERIFY(file.resize(TemplateFileReader::maxFileBytes + 1)); // sparse: no disk taken
        }
        if (kind != QLatin1String("large"))
            expected = TemplateFileReader::notRegularText(path);
        else
            expected = TemplateFileReader::tooLargeText(path);
        TemplateFileImport run(QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("x.db")),
                               9);
        QVERIFY(!run.runFile(path));
        QCOMPARE(run.errorText(), expected);
        QCOMPARE(counts(run.counters()), Counts({0, 0, 0, 0}));
        QString error;
        QCOMPARE(CountTemplateFileLines(path, &error), -1);
        QCOMPARE(error, expected);
    }

    // A device that gives more bytes than a template file may hold (a file
    // that grows while it is read) ends the import with the size error.
    void endlessDeviceStops_data() { TestDatabases::addEngineRows(); }
    void endlessDeviceStops()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // The data has no line end, so the limit has to be applied to the bytes as they arrive and
        // not when a line is complete.
        class Endless : public QIODevice {
        protected:
            qint64 readData(char* data, qint64 maxSize) override
            {
                memset(data, 'A', size_t(maxSize));
                return maxSize;
            }
            qint64 writeData(const char*, qint64) override { return -1; }
        } device;
        device.open(QIODevice::ReadOnly);
        TemplateFileImport run(cs, 9);
        QVERIFY(!run.run(device));
        QVERIFY2(run.errorText().contains(QStringLiteral("is larger than 32 MB")), qPrintable(run.errorText()));
    }

    // A file with repeated employees, some of them existing on several
    // machines, stored in batches gives the counters and rows of storing it
    // line by line.
    void batchesCountLikeSingleLines_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("machine");
        for (const char* engine : {"sqlite", "postgresql"})
            for (int machine : {0, 9})
                QTest::addRow("%s, machine %d", engine, machine) << QString::fromLatin1(engine) << machine;
    }
    void batchesCountLikeSingleLines()
    {
        QFETCH(QString, engine);
        QFETCH(int, machine);
        // The engine is checked by hand because this test needs a new database for each batch
        // size, not one per data row.
        if (engine == QLatin1String("postgresql") && !dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        // The fixed seed gives the same file in each run, so a failure can be repeated.
        QRandomGenerator random(11);
        QByteArray file;
        for (int i = 0; i < 150; ++i) {
            // bounded(60) gives 0 to 59, so employees are 1 to 60 and 150 lines must contain
            // repeats. The template is a hexadecimal number padded with zeros: 255 becomes sixteen
            // zeros and "ff".
            const int user = 1 + int(random.bounded(60));
            file += QByteArray::number(user) + ','
                    + QByteArray::number(random.bounded(1000000), 16).rightJustified(18, '0') + ','
                    + QByteArray::number(random.bounded(6)) + ",0," + QByteArray::number(i % 7) + "\r\n";
            // This holds for i = 0, 25, 50, 75, 100 and 125, which makes the 6 errors expected
            // below.
            if (i % 25 == 0)
                file += "bad line\r\n";
        }
        const QString path = writeFile(QStringLiteral("mixed.txt"), file);
        QList<Counts> results;
        QList<QStringList> tables;
        // Batch size 1 is the reference for the other two. 16 splits the file into several
        // batches, and 1000 is more than its 156 lines.
        for (int batch : {1, 16, 1000}) {
            QString error;
            const QString cs = dbs.systemDatabase(engine, &error);
            QVERIFY2(!cs.isEmpty(), qPrintable(error));
            {
                SqlSession db(cs);
                QVERIFY(db.begin());
                // Employees 1, 4, 7 up to 58 get rows on machines 4 and 9, and the odd ones also
                // at -5: 50 rows that the file partly hits.
                for (int user = 1; user <= 60; user += 3)
                    for (int machine : {4, 9, -5})
                        if (machine != -5 || user % 2)
                            QVERIFY(db.exec(QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, "
                                                           "Authority, Reject, TimeZone) VALUES (?, ?, ?, 1, 0, 0)"),
                                            {user, machine, kT2})
                                        .ok());
                QVERIFY(db.commit());
            }
            results << counts(import(cs, machine, path, batch));
            tables << tableRows(cs);
        }
        QCOMPARE(results.at(0).at(0), 150);
        QCOMPARE(results.at(0).at(3), 6);
        QCOMPARE(results.at(1), results.at(0));
        QCOMPARE(results.at(2), results.at(0));
        QCOMPARE(tables.at(1), tables.at(0));
        QCOMPARE(tables.at(2), tables.at(0));
    }

    void stopKeepsStoredLines_data() { TestDatabases::addEngineRows(); }
    void stopKeepsStoredLines()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString path = writeFile(QStringLiteral("ten.txt"), lines(1, 10));
        TemplateFileImport run(cs, 9);
        run.setBatchSize(3);
        int asked = 0;
        QVERIFY(!run.runFile(path, {[&] { return ++asked == 6; }, nullptr, nullptr}));
        QVERIFY(run.interrupted());
        QCOMPARE(run.errorText(), QStringLiteral("Interrupted by the User!"));
        QCOMPARE(counts(run.counters()), (Counts{5, 5, 0, 0}));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Templates")), 5);
    }

    void fileFailsWhileRead_data() { TestDatabases::addEngineRows(); }
    void fileFailsWhileRead()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QByteArray text = lines(1, 10);
        FailingDevice device(text, lines(1, 4).size() + 5);
        QVERIFY(device.open(QIODevice::ReadOnly));
        TemplateFileImport run(cs, 9);
        run.setBatchSize(3);
        QVERIFY(!run.run(device));
        QCOMPARE(run.errorText(), QStringLiteral("Input/output error"));
        QVERIFY(!run.interrupted());
        QCOMPARE(counts(run.counters()), (Counts{4, 4, 0, 0}));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Templates")), 4);

        // A file removed while it is read is read to its end from the open handle.
        const QString path = writeFile(QStringLiteral("removed.txt"), text);
        int asked = 0;
        TemplateFileImport again(cs, 9);
        // A successful remove makes the callback return false, so the import goes on. A failed
        // remove would stop it and so fail the test.
        QVERIFY(again.runFile(path, {[&] { return ++asked == 3 && !QFile::remove(path); }, nullptr, nullptr}));
        QVERIFY(!QFile::exists(path));
        // Employees 1 to 4 are already on machine 9 from the run above, so ten lines give 6 new
        // and 4 updated.
        QCOMPARE(counts(again.counters()), (Counts{10, 6, 4, 0}));

        TemplateFileImport folderRun(cs, 9);
        QVERIFY(!folderRun.runFile(folder.path()));
        QVERIFY(!folderRun.errorText().isEmpty());
        QCOMPARE(counts(folderRun.counters()), (Counts{0, 0, 0, 0}));
    }

    // From line 6 on the database takes no writes: the lines stored before
    // stay, every later line is one error with the database's reason.
    void databaseRefusesWritesHalfway_data() { TestDatabases::addEngineRows(); }
    void databaseRefusesWritesHalfway()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString path = writeFile(QStringLiteral("ten.txt"), lines(1, 10));
        // Both settings belong to the connection they run on, so they must reach the pooled one
        // the import uses. The false in set_config makes the setting outlast the current
        // transaction.
        const QString readOnly =
            isSqlite(cs) ? QStringLiteral("PRAGMA query_only = 1")
                         : QStringLiteral("SELECT set_config('default_transaction_read_only', 'on', false)");
        TemplateFileImport run(cs, 9);
        run.setBatchSize(2);
        int asked = 0;
        QStringList failures;
        QVERIFY(run.runFile(path, {[&] { return ++asked == 6 && !ExecuteSql(cs, readOnly); }, nullptr,
                                   [&](int line, const QString& error) {
                                       failures << QString::number(line);
                                       QVERIFY(!error.isEmpty());
                                   }}));
        QCOMPARE(counts(run.counters()), (Counts{10, 4, 0, 6}));
        QCOMPARE(failures, (QStringList{"5", "6", "7", "8", "9", "10"}));
        // Closing the pool drops the connection that carries the read-only setting, so later
        // statements do not inherit it.
        ClosePooledConnections();
        QCOMPARE(tableRows(cs).size(), 4);
    }

    void connectionDroppedHalfway()
    {
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString path = writeFile(QStringLiteral("ten.txt"), lines(1, 10));
        // Ending the import's connection takes a second one outside the pool.
        auto other = ConnectionPool::openUnpooled(cs, &error);
        QVERIFY2(other, qPrintable(error));
        const auto dropConnection = [&] {
            // The pid is asked with the import's connection string and not over "other", so that
            // it names the pooled connection to end.
            const QString pid =
                ReadFirstFieldText(cs, QStringLiteral("SELECT pg_backend_pid() AS pid"), QStringLiteral("pid"));
            QSqlQuery kill(other->database());
            kill.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
            kill.addBindValue(pid.toInt());
            return kill.exec();
        };
        TemplateFileImport run(cs, 9);
        run.setBatchSize(2);
        int asked = 0;
        bool dropped = false;
        QVERIFY(run.runFile(path, {[&] {
                                       if (++asked == 6)
                                           dropped = dropConnection();
                                       return false;
                                   },
                                   nullptr, nullptr}));
        // Without this check the test would also pass if no connection had been dropped.
        QVERIFY(dropped);
        QCOMPARE(counts(run.counters()), (Counts{10, 10, 0, 0}));
        // Ten distinct employees show that no line was lost, and ten rows that none was stored
        // twice after the reconnect.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT DISTINCT UserID FROM Templates")), 10);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Templates")), 10);
    }
};

QTEST_GUILESS_MAIN(TemplateFilesTest)
#include "TemplateFilesTest.moc"
