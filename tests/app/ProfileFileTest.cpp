/*
 * Runs an empty Qt Test class that holds no cases.
 */
#include <QtTest>

class ProfileFileTest : public QObject {
    Q_OBJECT
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "ProfileFileTest.moc"
