// The platform plugin asked for before the application exists.
#include "app/displayplatform.h"

#include <QtTest>

class TestDisplayPlatform : public QObject
{
    Q_OBJECT
private slots:
    // Rows: headless always gives offscreen, even over a configured platform; otherwise a
    // configured platform is kept, and with none the list starts with wayland only on Wayland,
    // then xcb, then offscreen as the last fallback.
    void platformToSet_data()
    {
        QTest::addColumn<bool>("headless");
        QTest::addColumn<QByteArray>("configured");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArray>("expected");  // empty: left as configured
        QTest::newRow("X11 or nothing") << false << QByteArray() << false << QByteArray("xcb;offscreen");
        QTest::newRow("Wayland") << false << QByteArray() << true << QByteArray("wayland;xcb;offscreen");
        QTest::newRow("the user's choice") << false << QByteArray("xcb") << true << QByteArray();
        QTest::newRow("headless over the user's choice") << true << QByteArray("xcb") << false
                                                         << QByteArray("offscreen");
        QTest::newRow("headless on Wayland") << true << QByteArray() << true << QByteArray("offscreen");
    }
    void platformToSet()
    {
        QFETCH(bool, headless);
        QFETCH(QByteArray, configured);
        QFETCH(bool, wayland);
        QFETCH(QByteArray, expected);
        // PlatformToSet is called directly with the three inputs, so no application object or
        // display is needed.
        QCOMPARE(PlatformToSet(headless, configured, wayland), expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_displayplatform.moc"
