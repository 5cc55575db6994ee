// The host prefix a new machine gets from this computer's address.
#include "app/HostPrefix.h"

#include <QtTest>

using namespace tv;

class HostPrefixTest : public QObject {
    Q_OBJECT
private slots:
    void hostPrefix_data();
    void hostPrefix();
};

void HostPrefixTest::hostPrefix_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("four parts") << "192.168.1.20"
                                << "192.168.1.?";
    QTest::newRow("loopback") << "127.0.1.1"
                              << "127.0.1.?";
    QTest::newRow("three parts kept whole") << "10.1.2"
                                            << "10.1.2";
    QTest::newRow("empty") << ""
                           << "";
}

void HostPrefixTest::hostPrefix()
{
    QFETCH(QString, address);
    QFETCH(QString, prefix);
    QCOMPARE(HostPrefixFromAddress(address), prefix);
}

// The function works on text alone, so no GUI application is created.
QTEST_GUILESS_MAIN(HostPrefixTest)
#include "HostPrefixTest.moc"
