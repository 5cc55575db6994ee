// The single-instance mark: one holder per name, a second start reaches the
// first one, and a released mark can be taken again (restart).
#include "app/SingleInstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <thread>

using namespace tv;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceIsRefusedAndActivatesFirst();
    void releasedMarkCanBeTakenAgain();
    void markBelongsToOneInstallation();
};

// A fresh UUID for each call keeps test runs at the same time, or a running desk, from holding the
// mark under test. Id128 gives 32 hex digits without braces or dashes.
static QString uniqueMark()
{
    return QStringLiteral("TVTEST-") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void SingleInstanceTest::secondInstanceIsRefusedAndActivatesFirst()
{
    const QString name = uniqueMark();
    SingleInstance first(name);
    QVERIFY(first.acquire());
    // The spy must be connected before the request is sent, or the signal could be missed.
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    SingleInstance second(name);
    QVERIFY(!second.acquire());
    QVERIFY(!second.isHeld());

    bool sent = false;
    // The request waits up to 5000 ms for the first instance, which lives in this thread and needs
    // its event loop. So it runs in a second thread while QTRY_COMPARE processes events here. sent
    // is read only after join().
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
    // Released by hand while first still exists, so the mark must come free without the
    // destructor.
    first.release();
    SingleInstance next(name);
    QVERIFY(next.acquire());
    QVERIFY(next.isHeld());
}

// A second start of the same installation is refused; another installation
// of the program (another folder) has a mark of its own and starts.
void SingleInstanceTest::markBelongsToOneInstallation()
{
    // Folder and program name are the same in both places, so only the parent folder can tell the
    // two installations apart.
    QTemporaryDir one, two;
    QVERIFY(QDir(one.path()).mkdir(QStringLiteral("desk")));
    QVERIFY(QDir(two.path()).mkdir(QStringLiteral("desk")));
    const QString first = one.path() + QStringLiteral("/desk/vanedesk");
    const QString again = one.path() + QStringLiteral("/desk/../desk/vanedesk");
    const QString other = two.path() + QStringLiteral("/desk/vanedesk");
    const QString linked = two.path() + QStringLiteral("/link");
    // The link in the second folder leads to the first folder's desk, so a path through it must
    // give the first installation's mark.
    QVERIFY(QFile::link(one.path() + QStringLiteral("/desk"), linked));

    QCOMPARE(SingleInstance::MarkNameOf(again), SingleInstance::MarkNameOf(first));
    QCOMPARE(SingleInstance::MarkNameOf(linked + QStringLiteral("/vanedesk")), SingleInstance::MarkNameOf(first));
    QVERIFY(SingleInstance::MarkNameOf(other) != SingleInstance::MarkNameOf(first));
    QVERIFY(SingleInstance::MarkNameOf(first).startsWith(QStringLiteral("VANEDESK-")));

    SingleInstance running(SingleInstance::MarkNameOf(first));
    QVERIFY(running.acquire());
    SingleInstance sameInstallation(SingleInstance::MarkNameOf(again));
    QVERIFY(!sameInstallation.acquire());
    SingleInstance otherInstallation(SingleInstance::MarkNameOf(other));
    QVERIFY(otherInstallation.acquire());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
