// The single-instance mark: one holder per name, a second start reaches the
// first one, and a released mark can be taken again (restart).
#include "app/SingleInstance.h"

#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <thread>

using namespace tv;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceIsRefusedAndActivatesFirst();
    void releasedMarkCanBeTakenAgain();
};

static QString uniqueMark()
{
    return QStringLiteral("TVTEST-") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void SingleInstanceTest::secondInstanceIsRefusedAndActivatesFirst()
{
    const QString name = uniqueMark();
    SingleInstance first(name);
    QVERIFY(first.acquire());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    SingleInstance second(name);
    QVERIFY(!second.acquire());
    QVERIFY(!second.isHeld());

    bool sent = false;
    std::thread other([&] { sent = second.activateRunningInstance(5000); });
    QTRY_COMPARE(activated.count(), 1);
    other.join();
    QVERIFY(sent);
}

void SingleInstanceTest::releasedMarkCanBeTakenAgain()
{
    const QString name = uniqueMark();
    SingleInstance first(name);
    QVERIFY(first.acquire());
    first.release();
    SingleInstance next(name);
    QVERIFY(next.acquire());
    QVERIFY(next.isHeld());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
