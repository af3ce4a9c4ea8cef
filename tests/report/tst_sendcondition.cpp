/*
 * Checks the send decision for a parsed report line. Each data row sets the view's five settings
 * and overrides some report items, and the test slot turns those items into a ReportLine. It
 * parses that line with TextToEqInfo and compares CheckSendCondition against the expected answer,
 * with "341" as the account's area code. A further slot checks KeihoExists on its own.
 */
#include "report/sendcondition.h"
#include "reportline.h"
#include "common/areacode.h"
#include "logcapture.h"

#include <QtTest>

class SendConditionTest : public QObject
{
    Q_OBJECT

    LogCapture logs;  // error lines land in a folder of their own

private slots:

    // The columns follow TConditionView's field order: the warnings-only flag, then the enabled
    // flag and setting for magnitude, then the same for intensity. After these come the item
    // overrides and the expected answer.
    void decision_data()
    {
        QTest::addColumn<bool>("keihoOnly");
        QTest::addColumn<bool>("magEnabled");
        QTest::addColumn<int>("mag");
        QTest::addColumn<bool>("shindoEnabled");
        QTest::addColumn<int>("shindo");
        QTest::addColumn<ItemOverrides>("items");
        QTest::addColumn<bool>("send");

        // With the magnitude setting at 10, item 10 at "5.0" sends and "4.9" does not, so the
        // bound is inclusive. The intensity rows use setting 9 with "4.5" and "4.4" in item 12.
        QTest::newRow("M5.0 at 5.0") << false << true << 10 << false << 0
                                     << ItemOverrides{{10, "5.0"}} << true;
        QTest::newRow("M4.9 at 5.0") << false << true << 10 << false << 0
                                     << ItemOverrides{{10, "4.9"}} << false;
        // Magnitude 7.0 passes, but an empty item 12 still blocks sending, even though the
        // intensity check is off.
        QTest::newRow("intensity empty fails the magnitude row")
            << false << true << 10 << false << 0 << ItemOverrides{{10, "7.0"}, {12, ""}} << false;
        // A prefix in front of the digits makes the magnitude unusable, and the line is not sent.
        QTest::newRow("magnitude not a number") << false << true << 10 << false << 0
                                                << ItemOverrides{{10, "M7.0"}} << false;
        QTest::newRow("intensity 4.5 at 4.5") << false << false << 0 << true << 9
                                              << ItemOverrides{{12, "4.5"}} << true;
        QTest::newRow("intensity 4.4 at 4.5") << false << false << 0 << true << 9
                                              << ItemOverrides{{12, "4.4"}} << false;
        QTest::newRow("both, magnitude meets") << false << true << 10 << true << 9
                                               << ItemOverrides{{10, "5.0"}, {12, "1.0"}} << true;
        QTest::newRow("both, intensity meets") << false << true << 10 << true << 9
                                               << ItemOverrides{{10, "4.0"}, {12, "4.5"}} << true;
        QTest::newRow("both, neither meets") << false << true << 10 << true << 9
                                             << ItemOverrides{{10, "4.9"}, {12, "4.4"}} << false;
        QTest::newRow("neither box") << false << false << 0 << false << 0
                                     << ItemOverrides{{10, "9.0"}, {12, "7.0"}} << false;
        // Item 17 is read in three-character codes. "340341342" holds 341 as its second code and
        // sends, while "134" holds no match.
        QTest::newRow("warnings: own area among three") << true << false << 0 << false << 0
                                                        << ItemOverrides{{17, "340341342"}} << true;
        QTest::newRow("warnings: 134") << true << false << 0 << false << 0
                                       << ItemOverrides{{17, "134"}} << false;
        // "03410" has "341" at offset 1, but it splits as "034" and "10", so the match is by whole
        // codes and not by substring.
        QTest::newRow("warnings: 03410 is 034 and 10") << true << false << 0 << false << 0
                                                       << ItemOverrides{{17, "03410"}} << false;
        // With warnings only on, both boxes enabled at setting 0 still do not send when the area
        // list is empty. The magnitude and intensity settings are ignored in this mode.
        QTest::newRow("warnings only ignores the rows")
            << true << true << 0 << true << 0 << ItemOverrides{{17, ""}} << false;
    }

    void decision()
    {
        QFETCH(bool, keihoOnly);
        QFETCH(bool, magEnabled);
        QFETCH(int, mag);
        QFETCH(bool, shindoEnabled);
        QFETCH(int, shindo);
        QFETCH(ItemOverrides, items);
        QFETCH(bool, send);

        const TConditionView view{keihoOnly, magEnabled, mag, shindoEnabled, shindo};
        // The parse result is dereferenced without a check, so every row must hold a line that
        // TextToEqInfo accepts.
        QCOMPARE(CheckSendCondition(view, QStringLiteral("341"), *TextToEqInfo(ReportLine(items))), send);
    }

    void emptyAreaCodeMatchesNothing()
    {
        // An empty area code matches nothing, even in a list that holds codes.
        QVERIFY(!KeihoExists(QStringLiteral("340341342"), QString()));
    }
};

QTEST_MAIN(SendConditionTest)

#include "tst_sendcondition.moc"
