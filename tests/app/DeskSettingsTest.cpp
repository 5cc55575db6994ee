/*
 * Runs a Qt Test class without test functions, without a GUI.
 */
#include <QtTest>

class DeskSettingsTest : public QObject {
    Q_OBJECT
};

QTEST_GUILESS_MAIN(DeskSettingsTest)
#include "DeskSettingsTest.moc"
