// The statistics a bulk write leaves behind on PostgreSQL: a table grown
// past what ANALYZE last saw is analysed again, a table that has not grown
// (or is tiny) is left alone, and other engines are not touched.

#include "db/SqlSession.h"
#include "db/TableStatistics.h"

#include "TestDatabases.h"

#include <QTest>

using namespace tv;
using namespace tv::test;

namespace {

bool addTemplates(const QString& cs, int from, int count)
{
    SqlSession db(cs);
    if (!db.begin())
        return false;
    for (int first = from; first < from + count; first += 100) {
        QString sql = QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template) VALUES ");
        QVariantList values;
        for (int user = first; user < std::min(first + 100, from + count); ++user) {
            sql += values.isEmpty() ? QStringLiteral("(?,1,?)") : QStringLiteral(",(?,1,?)");
            values << user << QStringLiteral("00112233445566778899");
        }
        if (!db.exec(sql, values).ok())
            return false;
    }
    return db.commit();
}

// What the planner believes the table holds: -1 before any ANALYZE.
double believedRows(const QString& cs)
{
    SqlSession db(cs);
    SqlResult row = db.exec(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = to_regclass('templates')"));
    return row.next() ? row.value(0).toDouble() : -2;
}

} // namespace

class TableStatisticsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase() { dbs.start(); }

    void postgresqlAnalysesWhatGrew_data()
    {
        QTest::addColumn<int>("analysedAt"); // rows when ANALYZE ran before; 0: never
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("believed"); // afterwards; -1: still never analysed
        QTest::newRow("fresh table") << 0 << 5000 << 5000.0;
        QTest::newRow("tiny fresh table") << 0 << 20 << -1.0;
        QTest::newRow("grown by a fifth") << 5000 << 6000 << 5000.0;
        QTest::newRow("grown threefold") << 5000 << 15000 << 15000.0;
    }
    void postgresqlAnalysesWhatGrew()
    {
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QFETCH(int, analysedAt);
        QFETCH(int, rows);
        QFETCH(double, believed);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        QVERIFY(autovacuumOff(cs));
        if (analysedAt > 0) {
            QVERIFY(addTemplates(cs, 1, analysedAt));
            SqlSession db(cs);
            QVERIFY(db.execDefinition(QStringLiteral("ANALYZE Templates")));
        }
        QVERIFY(addTemplates(cs, analysedAt + 1, rows - analysedAt));
        SqlSession db(cs);
        QVERIFY2(RefreshStatisticsIfGrown(db, QStringLiteral("Templates"), &error), qPrintable(error));
        QCOMPARE(believedRows(cs), believed);
    }

    void otherEnginesAreLeftAlone()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        QVERIFY(addTemplates(cs, 1, 5000));
        SqlSession db(cs);
        QVERIFY(RefreshStatisticsIfGrown(db, QStringLiteral("Templates"), &error));
        SqlResult stat = db.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'"));
        QVERIFY(!stat.next());
    }

private:
    // So that nothing but the code under test analyses the table.
    static bool autovacuumOff(const QString& cs)
    {
        SqlSession db(cs);
        return db.execDefinition(QStringLiteral("ALTER TABLE Templates SET (autovacuum_enabled = off)"));
    }
};

QTEST_GUILESS_MAIN(TableStatisticsTest)
#include "TableStatisticsTest.moc"
