// The busy rule's lock: one holder per machine, the holder named to the
// second one, given back on release; and on SQLite a lock folder or file that
// is a link (or a second name of another file) is refused without touching
// what it points at, while a record left by a holder that has gone is not.
#include "operations/MachineLock.h"

#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QtTest>

#include <unistd.h>

using namespace tv;

namespace {

QString databaseFile(const QString& cs)
{
    return cs.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class MachineLockTest : public QObject {
    Q_OBJECT
    test::TestDatabases dbs;
    QTemporaryDir elsewhere;

private slots:
    void initTestCase() { dbs.start(); }

    void oneHolderAtATime_data() { test::TestDatabases::addEngineRows(); }
    void oneHolderAtATime()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            const MachineLock first(cs, 7);
            QVERIFY2(first.held(), qPrintable(first.failureText()));
            const MachineLock second(cs, 7);
            QVERIFY(!second.held());
            QCOMPARE(second.failureText(),
                     QStringLiteral("Machine is busy: another run is working on it (%1, process %2 %3)")
                         .arg(QSysInfo::machineHostName())
                         .arg(QCoreApplication::applicationPid())
                         .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
            const MachineLock other(cs, 8);
            QVERIFY(other.held());
        }
        const MachineLock again(cs, 7);
        QVERIFY2(again.held(), qPrintable(again.failureText()));
    }

    void lockFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("held");
        QTest::newRow("folder is a link") << "folder link" << false;
        QTest::newRow("file is a link") << "file link" << false;
        QTest::newRow("file has a second name") << "hard link" << false;
        QTest::newRow("record of a holder that has gone") << "stale record" << true;
    }
    void lockFilesThatAreNotOurs()
    {
        QFETCH(QString, setup);
        QFETCH(bool, held);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString folder = databaseFile(cs) + QStringLiteral(".locks");
        const QString victim = elsewhere.filePath(setup + QStringLiteral(".txt"));
        QVERIFY(writeFile(victim, "keep"));
        const QString lockFile = folder + QStringLiteral("/machine-7.lock");
        if (setup == QLatin1String("folder link")) {
            QVERIFY(QFile::link(elsewhere.path(), folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (setup == QLatin1String("file link"))
                QVERIFY(QFile::link(victim, lockFile));
            else if (setup == QLatin1String("hard link"))
                QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(lockFile).constData()), 0);
            else // our own process ID, as after its reuse, but no lock on the file
                QVERIFY(writeFile(
                    lockFile,
                    QStringLiteral("tallyvane|host|%1|vaneadmin\n").arg(QCoreApplication::applicationPid()).toUtf8()));
        }
        const MachineLock lock(cs, 7);
        QCOMPARE(lock.held(), held);
        if (!held)
            QVERIFY2(lock.failureText().startsWith(QStringLiteral("The machine lock")), qPrintable(lock.failureText()));
        QCOMPARE(readFile(victim), QByteArray("keep"));
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("machine-7.lock"))));
    }
};

QTEST_MAIN(MachineLockTest)
#include "MachineLockTest.moc"
