// "vaneadmin punches push" against a real local receiver (tests/tools/
// vaneadmin/punch_receiver.py), over HTTP and HTTPS with a CA made for the
// test, on both engines: a receiver that fails first (500, time-out, a
// connection dropped mid-body, half stored before it failed), one that
// refuses (401), a push killed after the receiver stored a batch and before
// it answered; afterwards every punch is at the receiver, no punch arrived
// under two keys or with two contents, and a punch is marked delivered only
// when its batch was answered 2xx.
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/TransactionStore.h"

#include "TestDatabases.h"
#include "VaneadminRun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

constexpr int PunchCount = 10;

// The receiver as a child process; its port once it listens.
class Receiver {
public:
    bool start(const QString& store, const QString& script, const QStringList& extra = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        QStringList{qEnvironmentVariable("TV_SOURCE_DIR")
                                        + QStringLiteral("/tests/tools/vaneadmin/punch_receiver.py"),
                                    "--store", store, "--script", script}
                            + extra);
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray line;
        while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readLine();
        m_port = line.startsWith("PORT ") ? line.mid(5).trimmed().toInt() : 0;
        return m_port > 0;
    }
    ~Receiver()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// What the receiver stored: per idempotency key every copy of the punch.
QHash<QString, QList<QJsonObject>> received(const QString& store)
{
    QHash<QString, QList<QJsonObject>> byKey;
    QFile file(store);
    if (!file.open(QIODevice::ReadOnly))
        return byKey;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject punch = QJsonDocument::fromJson(line).object().value("punch").toObject();
        byKey[punch.value("idempotencyKey").toString()].append(punch);
    }
    return byKey;
}

// Every punch arrived, each under its one key, every copy the same.
void verifyAllReceivedOnce(const QString& store)
{
    const auto byKey = received(store);
    QCOMPARE(byKey.size(), PunchCount);
    for (int i = 1; i <= PunchCount; ++i) {
        const auto copies = byKey.value(QStringLiteral("100001-%1").arg(i));
        QVERIFY2(!copies.isEmpty(), qPrintable(QString::number(i)));
        for (const QJsonObject& copy : copies)
            QCOMPARE(copy, copies.first());
    }
}

int delivered(const QString& cs)
{
    return CountRows(cs, QStringLiteral("SELECT TransactionID FROM PunchDeliveries"));
}

bool runOpenssl(const QStringList& arguments, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class PunchPushTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    QTemporaryDir folder;
    int stores = 0;

    QString newStore() { return folder.filePath(QStringLiteral("store-%1.jsonl").arg(++stores)); }

    // A machine with the name given, the employees' names, and the punches
    // 1 ... count that `fill` describes, stored.
    void storeSite(const QString& cs, const QString& machineName, const QList<std::pair<int, QString>>& names,
                   int count, const std::function<void(int, StoredPunch&)>& fill)
    {
        SqlSession db(cs);
        const qint64 machine = db.insert(
            QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, ConnectionType, Host, Port, "
                           "ComPort, BaudRate, UseModemInitString, ModemInitString, NeverUpdated, NeverDownloaded) "
                           "VALUES (0, -2, ?, 1, 1, 3, '127.0.0.1', 3001, 0, 4, 0, '', 1, 1)"),
            {machineName});
        QVERIFY(machine > 0);
        for (const auto& [userId, name] : names)
            QVERIFY(db.exec(QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)"), {userId, name})
                        .ok());
        QList<StoredPunch> punches;
        for (int i = 1; i <= count; ++i) {
            StoredPunch p;
            p.machineId = int(machine);
            p.sequence = i;
            p.rawRecord = QStringLiteral("RAW%1").arg(i);
            p.polledAt = QStringLiteral("2026-03-02 07:00:00");
            fill(i, p);
            punches << p;
        }
        int inserted = 0;
        QString error;
        QVERIFY2(StorePunches(cs, punches, &inserted, &error), qPrintable(error));
        QCOMPARE(inserted, count);
    }

    // A machine and its punches 1 ... 10 of terminal 100001; user 1234 has a name.
    void storePunches(const QString& cs)
    {
        storeSite(cs, QStringLiteral("Gate \"North\""), {{1234, QStringLiteral("Ann Smith")}}, PunchCount,
                  [](int i, StoredPunch& p) {
                      p.terminalSerial = 100001;
                      p.userId = i % 2 ? 1234 : 5678;
                      p.punchTime = QStringLiteral("2026-03-02 06:%1:00").arg(i, 2, 10, QLatin1Char('0'));
                      p.kind = i % 2 ? 1 : 2;
                  });
    }

    static QStringList push(const QString& cs, const QString& url, const QStringList& extra = {})
    {
        return QStringList{"punches", "push", "--url", url, "--batch", "4", "--connection", cs} + extra;
    }

private slots:
    void initTestCase()
    {
        dbs.start();
        qputenv("TV_PUSH_PAUSE_MS", "20");
    }

    // The receiver fails in one way, then takes every batch.
    void deliveredDespiteFailures_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("script");
        for (const char* engine : {"sqlite", "postgresql"})
            for (const char* script : {"500,200", "slow,200", "drop,200", "200,half,200"})
                QTest::addRow("%s, %s", engine, script) << QString::fromLatin1(engine) << QString::fromLatin1(script);
    }
    void deliveredDespiteFailures()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, script);
        storePunches(cs);
        const QString store = newStore();
        Receiver receiver;
        QVERIFY(receiver.start(store, script));
        const QString url = QStringLiteral("http://127.0.0.1:%1/punches").arg(receiver.port());
        const Run run = vaneadmin(push(cs, url, {"--timeout", "1"}));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(run.out.contains("Delivered 10 punches in 3 batches"), run.out.constData());
        verifyAllReceivedOnce(store);
        QCOMPARE(delivered(cs), PunchCount);

        // Nothing is offered again once delivered.
        QFile::remove(store);
        const Run again = vaneadmin(push(cs, url));
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.out.contains("Delivered 0 punches"));
        QVERIFY(!QFile::exists(store));
    }

    // The schema a receiver gets, shown by a dry run that sends and marks
    // nothing; addresses that would leak credentials are refused.
    void batchSchemaAndDryRun_data() { TestDatabases::addEngineRows(); }
    void batchSchemaAndDryRun()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        storePunches(cs);
        const Run dry = vaneadmin(push(cs, QStringLiteral("http://127.0.0.1:9/punches"), {"--dry-run"}));
        QVERIFY2(dry.exitCode == 0, dry.err.constData());
        const QList<QByteArray> batches = dry.out.trimmed().split('\n');
        QCOMPARE(batches.size(), 3);
        const QJsonObject batch = QJsonDocument::fromJson(batches.first()).object();
        QCOMPARE(batch.value("schema").toString(), QStringLiteral("tallyvane-punches/1"));
        QCOMPARE(batch.value("count").toInt(), 4);
        const QJsonArray punches = batch.value("punches").toArray();
        QCOMPARE(punches.size(), 4);
        const QJsonObject first = punches.at(0).toObject();
        QCOMPARE(first.value("idempotencyKey").toString(), QStringLiteral("100001-1"));
        QCOMPARE(first.value("terminalSerial").toInteger(), 100001);
        QCOMPARE(first.value("sequence").toInteger(), 1);
        QCOMPARE(first.value("machineName").toString(), QStringLiteral("Gate \"North\""));
        QCOMPARE(first.value("userId").toString(), QStringLiteral("1234"));
        QCOMPARE(first.value("employeeName").toString(), QStringLiteral("Ann Smith"));
        QCOMPARE(first.value("kind").toString(), QStringLiteral("in"));
        QCOMPARE(first.value("flags").toArray(), QJsonArray());
        const QDateTime local(QDate(2026, 3, 2), QTime(6, 1));
        QCOMPARE(QDateTime::fromString(first.value("time").toString(), Qt::ISODate), local);
        QVERIFY(first.value("time").toString().startsWith(QStringLiteral("2026-03-02T06:01:00")));
        QVERIFY(first.value("time").toString().size() > 19); // with its offset
        QVERIFY(punches.at(1).toObject().value("employeeName").isNull());
        QCOMPARE(delivered(cs), 0);

        for (const QString& url : {QStringLiteral("http://payroll:secret@127.0.0.1:9/p"),
                                   QStringLiteral("ftp://127.0.0.1/p"), QStringLiteral("http://192.0.2.1/p")}) {
            qputenv("TALLYVANE_PUSH_TOKEN", "secret");
            const Run refused = vaneadmin(push(cs, url));
            qunsetenv("TALLYVANE_PUSH_TOKEN");
            QVERIFY2(refused.exitCode == 2, qPrintable(url));
        }
    }

    // The batches are written as text by hand: any name, however odd,
    // reaches the receiver as valid JSON with the same characters, and a
    // serial beyond a double's precision stays exact.
    void oddTextsStayValidJson_data() { TestDatabases::addEngineRows(); }
    void oddTextsStayValidJson()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QStringList names{QStringLiteral("Zo\u00eb \"Z\" O'Neil \\ / end"), QStringLiteral("tab\tnew\nline\rcr\bbs\fff"),
                                QString::fromUtf8("\x01\x1f controls \x7f"), QString::fromUtf8("\xf0\x9f\x98\x80 \xe2\x80\xa8 \xc3\xa4")};
        QList<std::pair<int, QString>> employees;
        for (int i = 0; i < names.size(); ++i)
            employees.append({i + 1, names.at(i)});
        storeSite(cs, names.at(1), employees, int(names.size()), [](int i, StoredPunch& p) {
            p.terminalSerial = (qint64(1) << 53) + 1;
            p.userId = i;
            p.punchTime = QStringLiteral("2026-03-02 06:0%1:00").arg(i);
            p.kind = 1;
            p.flags = i - 1;
        });

        const Run dry = vaneadmin(push(cs, QStringLiteral("http://127.0.0.1:9/punches"), {"--dry-run"}));
        QVERIFY2(dry.exitCode == 0, dry.err.constData());
        const QByteArray line = dry.out.trimmed().split('\n').first();
        // JSON allows no raw control character (Qt's parser takes them).
        QVERIFY(std::none_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x20; }));
        QJsonParseError parsed;
        const QJsonObject batch = QJsonDocument::fromJson(line, &parsed).object();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        const QJsonArray sent = batch.value("punches").toArray();
        QCOMPARE(sent.size(), names.size());
        const QStringList flagNames{QStringLiteral("time-impossible"), QStringLiteral("user-id-unreadable")};
        for (int i = 0; i < names.size(); ++i) {
            const QJsonObject p = sent.at(i).toObject();
            QCOMPARE(p.value("employeeName").toString(), names.at(i));
            QCOMPARE(p.value("machineName").toString(), names.at(1));
            QCOMPARE(p.value("terminalSerial").toInteger(), (qint64(1) << 53) + 1);
            QCOMPARE(p.value("idempotencyKey").toString(), QStringLiteral("9007199254740993-%1").arg(i + 1));
            QStringList flags;
            for (const QJsonValue& f : p.value("flags").toArray())
                flags << f.toString();
            QStringList expected;
            for (int bit = 0; bit < flagNames.size(); ++bit)
                if (i & (1 << bit))
                    expected << flagNames.at(bit);
            QCOMPARE(flags, expected);
        }
    }

    // A refusal stops the push with the receiver's message (its control
    // characters removed) and marks nothing; so do exhausted attempts.
    void refusedOrExhausted_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("sqlite, 401") << "sqlite"
                                     << "" << QByteArray("HTTP 401: token expired or unknown[31m");
        QTest::newRow("postgresql, 401") << "postgresql"
                                         << "" << QByteArray("HTTP 401");
        QTest::newRow("sqlite, 500 three times") << "sqlite"
                                                 << "500,500,500" << QByteArray("HTTP 500: database busy");
    }
    void refusedOrExhausted()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, script);
        QFETCH(QByteArray, message);
        storePunches(cs);
        const QString store = newStore();
        const bool refusal = script.isEmpty();
        Receiver receiver;
        QVERIFY(receiver.start(store, script, {"--token", "right"}));
        const QString tokenFile = folder.filePath(QStringLiteral("token"));
        QFile token(tokenFile);
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write(refusal ? "wrong\n" : "right\n");
        token.close();
        const QString url = QStringLiteral("http://127.0.0.1:%1/punches").arg(receiver.port());
        const Run run = vaneadmin(push(cs, url, {"--token-file", tokenFile, "--attempts", "3"}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!run.err.contains('\x1b'));
        QCOMPARE(delivered(cs), 0);
        QVERIFY(received(store).isEmpty());
        if (refusal)
            return;
        // The receiver is back: everything goes.
        const Run again = vaneadmin(push(cs, url, {"--token-file", tokenFile}));
        QVERIFY2(again.exitCode == 0, again.err.constData());
        verifyAllReceivedOnce(store);
        QCOMPARE(delivered(cs), PunchCount);
    }

    // Killed after the receiver stored the second batch, before it answered:
    // that batch stays unmarked and goes again with the same keys.
    void killedBetweenSendAndMark_data() { TestDatabases::addEngineRows(); }
    void killedBetweenSendAndMark()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        storePunches(cs);
        const QString store = newStore();
        auto receiver = std::make_unique<Receiver>();
        QVERIFY(receiver->start(store, QStringLiteral("200,stall")));
        QProcess pushing;
        pushing.start(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin"),
                      push(cs, QStringLiteral("http://127.0.0.1:%1/punches").arg(receiver->port())));
        QVERIFY(pushing.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (received(store).size() < 8 && clock.elapsed() < 20000)
            QTest::qWait(20);
        QCOMPARE(received(store).size(), 8);
        ::kill(pid_t(pushing.processId()), SIGKILL);
        QVERIFY(pushing.waitForFinished(10000));
        QCOMPARE(delivered(cs), 4);

        // The receiver is back at the same address: the same endpoint.
        const int port = receiver->port();
        receiver = std::make_unique<Receiver>();
        QVERIFY(receiver->start(store, QString(), {"--port", QString::number(port)}));
        const Run again = vaneadmin(push(cs, QStringLiteral("http://127.0.0.1:%1/punches").arg(receiver->port())));
        QVERIFY2(again.exitCode == 0, again.err.constData());
        QVERIFY2(again.out.contains("Delivered 6 punches"), again.out.constData());
        verifyAllReceivedOnce(store);
        QCOMPARE(received(store).value(QStringLiteral("100001-5")).size(), 2);
        QCOMPARE(received(store).value(QStringLiteral("100001-1")).size(), 1);
        QCOMPARE(delivered(cs), PunchCount);
    }

    // HTTPS: the receiver's certificate is taken only from the CA given.
    void httpsVerifiedAgainstTheCaGiven()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString dir = folder.filePath(QStringLiteral("tls"));
        QVERIFY(QDir().mkpath(dir));
        QFile ext(dir + QStringLiteral("/san.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        QVERIFY(runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                            "-days", "2", "-subj", "/CN=Tallyvane Test CA"},
                           dir));
        QVERIFY(runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                            "-subj", "/CN=127.0.0.1"},
                           dir));
        QVERIFY(runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                            "-out", "server.pem", "-days", "2", "-extfile", "san.ext"},
                           dir));
        storePunches(cs);
        const QString store = newStore();
        Receiver receiver;
        QVERIFY(receiver.start(store, QString(),
                               {"--cert", dir + QStringLiteral("/server.pem"), "--key",
                                dir + QStringLiteral("/server.key"), "--token", "secret"}));
        qputenv("TALLYVANE_PUSH_TOKEN", "secret");
        const QString url = QStringLiteral("https://127.0.0.1:%1/punches").arg(receiver.port());
        const Run unverified = vaneadmin(push(cs, url));
        QCOMPARE(unverified.exitCode, 1);
        QCOMPARE(delivered(cs), 0);
        QVERIFY(received(store).isEmpty());
        const Run verified = vaneadmin(push(cs, url, {"--ca-file", dir + QStringLiteral("/ca.pem")}));
        qunsetenv("TALLYVANE_PUSH_TOKEN");
        QVERIFY2(verified.exitCode == 0, verified.err.constData());
        verifyAllReceivedOnce(store);
        QCOMPARE(delivered(cs), PunchCount);
    }
    void httpsVerifiedAgainstTheCaGiven_data() { TestDatabases::addEngineRows(); }
};

QTEST_GUILESS_MAIN(PunchPushTest)
#include "PunchPushTest.moc"
