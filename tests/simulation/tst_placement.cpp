// Where the simulation window opens: beside the settings window, on the screen.
#include "simulation/besideplacement.h"

#include <QtTest>

class PlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void beside_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        // A 1000 × 700 screen and a 300 × 150 window.
        QTest::newRow("room on the right") << QRect(200, 200, 400, 420) << QPoint(600, 200);
        QTest::newRow("just fits on the right") << QRect(300, 200, 400, 420) << QPoint(700, 200);
        QTest::newRow("only room on the left") << QRect(500, 100, 400, 420) << QPoint(200, 100);
        QTest::newRow("neither side, more on the left") << QRect(250, 100, 600, 420) << QPoint(0, 100);
        QTest::newRow("neither side, more on the right") << QRect(100, 100, 700, 420) << QPoint(700, 100);
        QTest::newRow("low anchor is lifted onto the screen") << QRect(100, 650, 400, 420) << QPoint(500, 550);
        QTest::newRow("anchor above the screen") << QRect(100, -50, 400, 420) << QPoint(500, 0);
    }
    void beside()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1000, 700);
        const QSize frame(300, 150);
        const QPoint at = PlaceBeside(anchor, frame, screen);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, frame)));
    }

    void screenNotAtOrigin()
    {
        // A second screen to the right of the first.
        const QRect screen(1920, 0, 1280, 1024);
        QCOMPARE(PlaceBeside(QRect(2800, 300, 402, 430), QSize(445, 180), screen), QPoint(2355, 300));
        QCOMPARE(PlaceBeside(QRect(1920, 300, 402, 430), QSize(445, 180), screen), QPoint(2322, 300));
    }

    void frameLargerThanScreen()
    {
        QCOMPARE(PlaceBeside(QRect(0, 0, 100, 100), QSize(900, 900), QRect(0, 0, 800, 600)), QPoint(0, 0));
    }
};

QTEST_APPLESS_MAIN(PlacementTest)
#include "tst_placement.moc"
