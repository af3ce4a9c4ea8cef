// The simulation window opens beside the settings window, on a screen wide enough for both;
// where it is not, off the settings window's tabs.
#include "app/rumblaprogram.h"
#include "guidriver.h"
#include "savedglobals.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Each data row places the settings window, may enlarge the application font, presses the
// simulation button and then checks where the simulation window's frame lands relative to the
// settings window's frame.
class SimulationBesideTest : public QObject
{
    Q_OBJECT

public:
    // A 1280 × 800 offscreen screen instead of the default 800 × 600.
    static void initMain()
    {
        // Static, so the file still exists when the application reads QT_QPA_PLATFORM; QTEST_MAIN
        // calls initMain before it creates the QApplication, which is why setting the variable
        // here takes effect.
        static QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 800,
                              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            qFatal("cannot write the screen configuration");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }

private slots:
    // Restores the font that a 15 pt row set, so the next row starts from the font the application
    // had when the test object was built.
    void cleanup() { QApplication::setFont(defaultFont); }

    void opensBesideTheSettingsWindow_data()
    {
        QTest::addColumn<int>("settingsX");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<QString>("side");
        // A settingsX of -1 means centred: the left edge is then computed from the screen width
        // and the settings frame width.
        QTest::newRow("room on the right") << 100 << 0 << "right";
        QTest::newRow("only room on the left") << 800 << 0 << "left";
        // The settings window in the middle, too wide at 15 pt for a window on either side.
        QTest::newRow("no room, 15 pt") << -1 << 15 << "off the tabs";
    }
    void opensBesideTheSettingsWindow()
    {
        QFETCH(int, settingsX);
        QFETCH(int, pointSize);
        QFETCH(QString, side);
        // Zero keeps the default font; a positive size is set before any window is built, so the
        // program lays out its windows at that size.
        if (pointSize > 0) {
            QFont large = defaultFont;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Guards the screen configuration: without initMain's file the offscreen screen would be
        // smaller, and the rows would no longer mean what they say.
        QCOMPARE(screen.size(), QSize(1280, 800));
        SavedGlobals saved;
        QTemporaryDir dir;
        ExeDir = dir.path();
        TRumblaProgram program(false);
        TSendMailForm &settings = program.SendMailForm();
        // The frame geometry used in the centring sum is read only after the window is exposed.
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        // Example: with settingsX = -1 and a 600 px frame, the left edge is (1280 − 600) / 2 =
        // 340.
        settings.move(settingsX >= 0 ? settingsX : (screen.width() - settings.frameGeometry().width()) / 2, 60);
        Gui::choosePage(settings, "RecipientsPage");
        Gui::click(Gui::find<QPushButton>(settings, "Button16"));

        const TRumblaTestForm &simulation = program.TestForm();
        QVERIFY(simulation.isVisible());
        const QRect settingsFrame = settings.frameGeometry();
        const QRect simulationFrame = simulation.frameGeometry();
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QString where = text(settingsFrame) + QStringLiteral(" / ") + text(simulationFrame);
        // Every row requires the simulation frame to lie wholly within the available screen area.
        QVERIFY(screen.contains(simulationFrame));
        // When neither side has room, the simulation window may overlap the settings window but
        // must leave its tab bar uncovered.
        if (side == QLatin1String("off the tabs")) {
            const auto *tabs = Gui::find<QTabWidget>(settings, "PageControl1")->tabBar();
            // mapToGlobal puts the tab bar's origin in screen coordinates, the same system
            // frameGeometry uses.
            const QRect tabsOnScreen(tabs->mapToGlobal(QPoint(0, 0)), tabs->size());
            QVERIFY2(settingsFrame.intersects(simulationFrame), qPrintable(where));
            QVERIFY2(!tabsOnScreen.intersects(simulationFrame), qPrintable(where));
            return;
        }
        // Side-by-side rows require no overlap and a shared top edge.
        QVERIFY2(!settingsFrame.intersects(simulationFrame), qPrintable(where));
        QCOMPARE(simulationFrame.top(), settingsFrame.top());
        // QRect::right() is left + width − 1, so touching frames differ by one: a frame at x 100
        // and 500 wide ends at 599, and the next one starts at 600.
        if (side == QLatin1String("right"))
            QCOMPARE(simulationFrame.left(), settingsFrame.right() + 1);
        else
            QCOMPARE(simulationFrame.right() + 1, settingsFrame.left());
    }

private:
    // Captured when the test object is built, before any row changes the font.
    const QFont defaultFont = QApplication::font();
};

QTEST_MAIN(SimulationBesideTest)
#include "tst_simulationbeside.moc"
