// Where the simulation window opens: beside the settings window, on the screen, covering
// as little of the settings window's inside as it can.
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
        QTest::newRow("neither side: below") << QRect(250, 50, 600, 420) << QPoint(250, 470);
        QTest::newRow("neither side nor below: above") << QRect(250, 200, 600, 420) << QPoint(250, 50);
        QTest::newRow("covers only the frame's border") << QRect(0, 100, 704, 500) << QPoint(700, 100);
        QTest::newRow("no room: left, low, off the tabs") << QRect(200, 100, 760, 550) << QPoint(0, 500);
        QTest::newRow("no room: right, low, off the tabs") << QRect(40, 20, 760, 650) << QPoint(700, 520);
        QTest::newRow("low anchor is lifted onto the screen") << QRect(100, 650, 400, 420) << QPoint(500, 550);
        QTest::newRow("anchor above the screen") << QRect(100, -50, 400, 420) << QPoint(500, 0);
    }
    void beside()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1000, 700);
        const QSize frame(300, 150);
        // The inside: all of the frame but a 4 px border and a 20 px title bar; tabs along its top.
        const QRect inside = anchor.adjusted(4, 24, -4, -4);
        const QRect tabs(inside.topLeft(), QSize(inside.width(), 30));
        const QPoint at = PlaceBeside(anchor, inside, tabs, frame, screen);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, frame)));
    }

    void screenNotAtOrigin()
    {
        // A second screen to the right of the first.
        const QRect screen(1920, 0, 1280, 1024);
        const QRect left(1920, 300, 402, 430);
        const QRect right(2800, 300, 402, 430);
        QCOMPARE(PlaceBeside(right, right, right, QSize(445, 180), screen), QPoint(2355, 300));
        QCOMPARE(PlaceBeside(left, left, left, QSize(445, 180), screen), QPoint(2322, 300));
    }

    void frameLargerThanScreen()
    {
        const QRect anchor(0, 0, 100, 100);
        QCOMPARE(PlaceBeside(anchor, anchor, anchor, QSize(900, 900), QRect(0, 0, 800, 600)), QPoint(0, 0));
    }
};

QTEST_APPLESS_MAIN(PlacementTest)
#include "tst_placement.moc"
