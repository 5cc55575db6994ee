// "vaneadmin status" on both engines over a fleet whose runs left every kind
// of state behind: a terminal never reached, one failing three runs in a
// row, a drifted clock, a log about to overwrite punches and a healthy one,
// all recorded by ordinary runs; checked in the printed lines, the JSON and
// the metrics file, with the exit status following --max-age.
#include "EmulatedMachines.h"
#include "TestDatabases.h"
#include "VaneadminRun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Builds one fleet per engine through real vaneadmin runs, then reads the recorded state back as
// tab-separated text, JSON and a metrics file. The helpers supply a port that nobody listens on
// and turn the metrics text into a map keyed by each sample's full name and labels. The steps
// depend on their order: machine rows first, then the runs that leave state behind, then the
// reports, and last the deleted and back-dated rows that change the exit status.
int closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free one. The listener closes when the function returns, so a
    // later connection to that number is refused, which is the error expected for Dead.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The samples of a metrics text by "name{labels}".
QHash<QString, double> samples(const QByteArray& text)
{
    QHash<QString, double> found;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A label value may hold spaces itself, as in machine="Dock ...", so only the text after
        // the last space is the value.
        const qsizetype space = line.lastIndexOf(' ');
        found.insert(QString::fromUtf8(line.left(space)), line.mid(space + 1).toDouble());
    }
    return found;
}

// Builds the labels exactly as printed, ID before name, because the map is searched by the whole
// key. The name is not escaped here: a caller with quotes or backslashes passes the escaped form.
QString labels(int id, const QString& name)
{
    return QStringLiteral("{machine_id=\"%1\",machine=\"%2\"}").arg(id).arg(name);
}

} // namespace

class StatusCommandTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }

    void fleetStates_data() { TestDatabases::addEngineRows(); }
    void fleetStates()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedMachines machines;
        // The order of adding matters: addMachineRow below refers to these terminals as 0 (an hour
        // ahead), 1 (95 of 100 log entries) and 2 (five punches).
        machines.addTerminal().setClockOffsetSeconds(3600);
        emu::EmulatedTerminal& full = machines.addTerminal();
        full.setLogCapacity(100);
        full.seedPunches(95);
        machines.addTerminal().seedPunches(5);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        // Both rows point at a refusing port. Never gets no run at all, so only Dead collects
        // failures.
        const int never = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Never"), closedPort());
        const int dead = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Dead"), closedPort());
        const int drift = machines.addMachineRow(cs, 0, QStringLiteral("Drift"));
        const int fullId = machines.addMachineRow(cs, 1, QStringLiteral("Full"));
        // A name that must be escaped in the metrics' labels.
        const QString fineName = QStringLiteral("Dock \"B\"\\2");
        const int fine = machines.addMachineRow(cs, 2, fineName);

        const QStringList db{QStringLiteral("--connection"), cs};
        // Three failed runs give the count of 3 expected in the text, the JSON and the metrics.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(vaneadmin(QStringList{"run", "test", "--machine", "Dead"} + db).exitCode, 1);
        // Full is only asked for information and never polled, so its 95 punches stay in the log
        // and it still reads 95 %.
        QCOMPARE(vaneadmin(QStringList{"run", "info", "--machine", "Drift", "--machine", "Full"} + db).exitCode, 0);
        // Setting the clock gives this terminal the offset of 0 checked below; the poll then
        // fetches its five punches and leaves the log at 0 entries.
        QCOMPARE(vaneadmin(QStringList{"run", "sync-time", "--machine", QString::number(fine)} + db).exitCode, 0);
        QCOMPARE(vaneadmin(QStringList{"punches", "poll", "--machine", QString::number(fine)} + db).exitCode, 0);

        QTemporaryDir folder;
        const QString metricsFile = folder.filePath(QStringLiteral("tallyvane.prom"));
        const Run text = vaneadmin(QStringList{"status", "--prometheus", metricsFile} + db);
        // Four of the five machines are in trouble, so the status is 1 although the report and the
        // metrics file are written.
        QVERIFY2(text.exitCode == 1, text.err.constData());
        const QStringList lines = QString::fromUtf8(text.out).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        // Keyed by the ID in the first column, so the checks do not depend on the order of the
        // lines. The trimming above can cut empty columns off the last line; column 10 is read for
        // Dead alone, where it is filled.
        QHash<int, QStringList> byId;
        for (const QString& line : lines.mid(1))
            byId.insert(line.section(QLatin1Char('\t'), 0, 0).toInt(), line.split(QLatin1Char('\t')));
        // ID, Name, State, Last contact, Operation, Last poll, Punches, Log, Clock offset, Failures, Last error
        QCOMPARE(byId[never][2], QStringLiteral("never reached"));
        QCOMPARE(byId[never][3], QStringLiteral("never"));
        QCOMPARE(byId[dead][2], QStringLiteral("never reached; 3 runs in a row failed"));
        QCOMPARE(byId[dead][9], QStringLiteral("3"));
        QVERIFY2(byId[dead][10].contains(QStringLiteral("refused")), qPrintable(byId[dead][10]));
        // Only the first digit is compared, since a second lost on the way would turn 3600 into
        // 3599.
        QVERIFY2(byId[drift][2].startsWith(QStringLiteral("clock off by +3")), qPrintable(byId[drift][2]));
        QCOMPARE(byId[drift][4], QStringLiteral("Get Machine Information"));
        QCOMPARE(byId[fullId][2], QStringLiteral("log 95 % full"));
        QCOMPARE(byId[fullId][7], QStringLiteral("95 / 100 (95 %)"));
        QCOMPARE(byId[fine][2], QStringLiteral("ok"));
        QCOMPARE(byId[fine][1], fineName);
        QCOMPARE(byId[fine][6], QStringLiteral("5"));
        QCOMPARE(byId[fine][7], QStringLiteral("0 / 5000 (0 %)"));

        const Run json = vaneadmin(QStringList{"status", "--json"} + db);
        QCOMPARE(json.exitCode, 1);
        QHash<int, QJsonObject> objects;
        for (const QJsonValue& v : QJsonDocument::fromJson(json.out).array())
            objects.insert(v.toObject().value("ID").toInt(), v.toObject());
        QCOMPARE(objects.size(), 5);
        // No contact is null in the JSON, "never" in the text and 0 in the metrics.
        QVERIFY(objects[never].value("LastContact").isNull());
        QCOMPARE(objects[never].value("Reached").toBool(), false);
        QCOMPARE(objects[dead].value("ConsecutiveFailures").toInt(), 3);
        QVERIFY(!objects[dead].value("LastError").toString().isEmpty());
        const int offset = objects[drift].value("ClockOffsetSeconds").toInt();
        QVERIFY2(offset >= 3595 && offset <= 3605, qPrintable(QString::number(offset)));
        QCOMPARE(objects[fullId].value("LogFillPercent").toInt(), 95);
        QCOMPARE(objects[fine].value("Healthy").toBool(), true);
        QCOMPARE(objects[fine].value("ClockOffsetSeconds").toInt(), 0);
        QCOMPARE(objects[fine].value("LastPollPunches").toInt(), 5);
        QCOMPARE(objects[fine].value("Name").toString(), fineName);
        // ISO 8601 with the UTC offset: a payroll or monitoring system reads it as is.
        const QString contact = objects[fine].value("LastContact").toString();
        // The date's own hyphens stand at positions 4 and 7, so one beyond 10 belongs to the
        // offset: in 2024-05-01T08:00:00-03:00 it is at 19.
        QVERIFY2(QDateTime::fromString(contact, Qt::ISODate).isValid()
                     && (contact.endsWith(QLatin1Char('Z')) || contact.contains(QLatin1Char('+'))
                         || contact.lastIndexOf(QLatin1Char('-')) > 10),
                 qPrintable(contact));

        QFile file(metricsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray metricsText = file.readAll();
        // The metrics file must be alone in the folder: no temporary file may stay behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("tallyvane.prom")});
        const QHash<QString, double> m = samples(metricsText);
        const QString escaped = QStringLiteral("Dock \\\"B\\\"\\\\2");
        // The default of -1 tells a missing sample from a real 0.
        QCOMPARE(m.value("tallyvane_terminal_up" + labels(never, "Never"), -1), 0.0);
        QCOMPARE(m.value("tallyvane_terminal_last_contact_timestamp_seconds" + labels(never, "Never"), -1), 0.0);
        QCOMPARE(m.value("tallyvane_terminal_consecutive_failures" + labels(dead, "Dead"), -1), 3.0);
        // No default is needed here: a missing sample would give 0, which is 3600 away and fails.
        QVERIFY(std::abs(m.value("tallyvane_terminal_clock_offset_seconds" + labels(drift, "Drift")) - 3600) <= 5);
        QCOMPARE(m.value("tallyvane_terminal_log_entries" + labels(fullId, "Full"), -1), 95.0);
        QCOMPARE(m.value("tallyvane_terminal_log_capacity" + labels(fullId, "Full"), -1), 100.0);
        QCOMPARE(m.value("tallyvane_terminal_up" + labels(fine, escaped), -1), 1.0);
        QCOMPARE(m.value("tallyvane_terminal_last_poll_punches" + labels(fine, escaped), -1), 5.0);
        // An unknown offset is left out, as a 0 would read as an exact clock.
        QVERIFY(!m.contains("tallyvane_terminal_clock_offset_seconds" + labels(never, "Never")));
        QVERIFY(metricsText.contains("# TYPE tallyvane_terminal_up gauge\n"));

        // Only the terminals reached count for the exit status, and only within the age asked for.
        for (const QString& gone : {QStringLiteral("Never"), QStringLiteral("Dead")})
            SqlSession(cs).exec(QStringLiteral("DELETE FROM Machine WHERE Name = ?"), {gone});
        // Drift's clock and Full's log are still as bad as before, yet the status is 0: with
        // --max-age only the time of the last contact counts.
        const Run reached = vaneadmin(QStringList{"status", "--max-age", "1h"} + db);
        QVERIFY2(reached.exitCode == 0, reached.out.constData());
        // Back-dating one row replaces waiting an hour. The other two stay fresh, so a single
        // stale terminal is enough for status 1.
        SqlSession(cs).exec(QStringLiteral("UPDATE MachineHealth SET LastContactAt = ? WHERE MachineID = ?"),
                            {QStringLiteral("2020-01-02T03:04:05Z"), drift});
        const Run stale = vaneadmin(QStringList{"status", "--max-age", "1h"} + db);
        QCOMPARE(stale.exitCode, 1);
        // The last digit of the day is left open, because in local time this moment can fall on
        // the 1st or the 2nd.
        QVERIFY2(stale.out.contains("not reached since 2020-01-0"), stale.out.constData());
        QCOMPARE(vaneadmin(QStringList{"status", "--max-age", "soon"} + db).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(StatusCommandTest)
#include "StatusCommandTest.moc"
