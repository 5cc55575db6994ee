// The panel texts beside the pie gauges, and the gauge's range and progress.

#include "network/GaugeText.h"
#include "ui/PieGauge.h"

#include <QtTest>

using namespace tv;

class GaugeTextTest : public QObject {
    Q_OBJECT

private slots:
    void percentRoundsLikePrintf_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("92.4") << 92.4 << "92";
        QTest::newRow("7.6") << 7.6 << "8";
        // 2.5 and 3.5 are exact in binary and so real ties: they go to the even neighbours 2 and
        // 4, where rounding halves up would give 3 and 4.
        QTest::newRow("half down to even") << 2.5 << "2";
        QTest::newRow("half up to even") << 3.5 << "4";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("hundred") << 100.0 << "100";
        QTest::newRow("negative") << -25.0 << "-25";
        // Rounding goes to the nearest whole number on the negative side too; cutting off the
        // fraction would give -7.
        QTest::newRow("negative fraction") << -7.6 << "-8";
    }
    void percentRoundsLikePrintf()
    {
        QFETCH(double, percent);
        QFETCH(QString, expected);
        QCOMPARE(FormatWholePercent(percent), expected);
    }

    void panelTexts()
    {
        QCOMPARE(GaugeUsedText(462, 92.4), QStringLiteral(" Used: 462 , 92"));
        QCOMPARE(GaugeFreeText(38, 7.6), QStringLiteral(" Free: 38 , 8"));
        // More used than the capacity gives negative free values, shown with their sign: 500 used
        // of 400 leaves -100, which is -25 percent.
        QCOMPARE(GaugeFreeText(-100, -25.0), QStringLiteral(" Free: -100 , -25"));
    }

    void progressStaysWithinRange_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("shownMaximum");
        QTest::addColumn<int>("shownProgress");
        QTest::addColumn<double>("fraction");
        QTest::newRow("inside") << 0 << 500 << 462 << 500 << 462 << 0.924;
        QTest::newRow("above") << 0 << 400 << 500 << 400 << 400 << 1.0;
        QTest::newRow("below") << 0 << 100 << -5 << 100 << 0 << 0.0;
        // A range without width has the fraction 0, not the result of dividing 0 by 0.
        QTest::newRow("empty range") << 0 << 0 << 10 << 0 << 0 << 0.0;
        // The maximum -10 is raised to the minimum 0, and the progress 3 is then cut to that empty
        // range.
        QTest::newRow("maximum below minimum") << 0 << -10 << 3 << 0 << 0 << 0.0;
    }
    void progressStaysWithinRange()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, progress);
        QFETCH(int, shownMaximum);
        QFETCH(int, shownProgress);
        QFETCH(double, fraction);
        PieGauge gauge;
        // The range is set first because the progress is held within the range known at that
        // moment.
        gauge.setRange(minimum, maximum);
        gauge.setProgress(progress);
        QCOMPARE(gauge.maximum(), shownMaximum);
        QCOMPARE(gauge.progress(), shownProgress);
        // QCOMPARE allows doubles a small relative difference, so 462 / 500 need not equal 0.924
        // to the last bit.
        QCOMPARE(gauge.fraction(), fraction);
        gauge.resize(60, 60);
        QVERIFY(!gauge.grab().isNull()); // paints without trouble
    }

    void shrinkingTheRangeKeepsProgressInside()
    {
        PieGauge gauge;
        gauge.setRange(0, 1000);
        gauge.setProgress(900);
        // No new progress is set after this: narrowing the range alone has to bring 900 down to
        // 500, and then to 0.
        gauge.setRange(0, 500);
        QCOMPARE(gauge.progress(), 500);
        gauge.setRange(0, 0);
        QCOMPARE(gauge.progress(), 0);
    }
};

// The gauge is a widget, so the tests need the application object that this main function creates.
QTEST_MAIN(GaugeTextTest)
#include "GaugeTextTest.moc"
