// Each fixture telegram against the exact report line it must give, and each bad input
// against its reason.
#include "feedfixtures.h"
#include "feed/reportline.h"
#include "feed/telegramreader.h"

#include <QFile>
#include <QTest>

namespace {

// One fixed receipt time is shared by every row. It prints as "20250102120405" in Tokyo and as
// "20250102030405" under UTC, so the sixth field of each line follows the machine's zone.
const QDateTime Received = FixtureReceived();

} // namespace

class TestFeedLine : public QObject
{
    Q_OBJECT

private slots:
    // The expected local times in line_data are written for Tokyo, so the zone is set once before
    // any row runs.
    void initTestCase() { UseTimeZone("Asia/Tokyo"); }

    void line_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("line");
        // r is Received as printed in Tokyo; it fills the sixth field of every expected line.
        const QString r = QStringLiteral("20250102120405");
        QTest::newRow("warning with several warning areas") << "warning-areas.xml"
            << "0,20240101161010,4,0,20240101161022," + r + ",20240101161010,能登半島沖,390,37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,2,390391380,OK";
        QTest::newRow("forecast") << "forecast.xml"
            << "0,20240302090021,2,0,20240302090031," + r + ",20240302090021,千葉県東方沖,350,35.7N 140.8E,4.5,50,1.9,3,14.3,24.5,1,,OK";
        QTest::newRow("final report") << "final.xml"
            << "0,20240302090021,9,1,20240302090105," + r + ",20240302090021,千葉県東方沖,350,35.7N 140.7E,4.9,40,2.3,4,12.9,22.1,0,,OK";
        // Near the epicentre the time left keeps the leading blank of "%4.1f".
        QTest::newRow("drill warning") << "drill.xml"
            << "1,20241105100005,1,0,20241105100015," + r + ",20241105100005,東京湾,330,35.5N 139.8E,7.3,30,5.6,7, 3.1, 5.3,2,350,OK";
        QTest::newRow("test, deeper than 150 km") << "test-deep.xml"
            << "2,20240610235940,3,0,20240610235958," + r + ",20240610235940,伊豆半島南方沖,380,33.8N 138.9E,6.2,400,4.7,2,34.5,58.9,4,,震源データが計算範囲外";
        // A cancel keeps its first six fields and the seventeenth, "3". Every field from the
        // seventh to the sixteenth and the last two stay empty.
        QTest::newRow("cancel") << "cancel.xml"
            << "3,20240101161010,5,1,20240101161040," + r + ",,,,,,,,,,,3,,";
        QTest::newRow("drill cancel keeps its drill mark") << "drill-cancel.xml"
            << "1,20241105100005,5,1,20241105100030," + r + ",,,,,,,,,,,3,,";
        QTest::newRow("assumed hypocentre") << "assumed.xml"
            << "0,20240520041200,1,0,20240520041209," + r + ",20240520041203,長野県南部,440,,,,,5弱,,,4,,震源データが計算範囲外";
        // The four fields after the coordinate stay empty while both distances are still printed.
        // This shows that a missing value empties only its own field.
        QTest::newRow("NaN magnitude, no depth") << "nan-no-depth.xml"
            << "0,20240808164255,2,0,20240808164302," + r + ",20240808164255,宮城県沖,288,39.0N 140.9E,,,,,58.8,100.5,,,震源データが計算範囲外";
        // The commas and line breaks in the fixture's text come out as "、" and blanks. That keeps
        // the count at 18 commas; "3、01" is one such value.
        QTest::newRow("comma and line break in text values") << "comma-break.xml"
            << "0,20240909120000,7,0,20240909120009," + r + ",20240909120000,茨城県 南部、沖,3、01,36.2N 139.9E,5.5,50,3.3,5強, 9.1,15.5,1,,OK";
        // South and west give the letters S and W. Distances of several thousand km keep one
        // decimal, and the seventeenth field is 0.
        QTest::newRow("far away, south and west") << "far.xml"
            << "0,20240404053000,1,0,20240404053140," + r + ",20240404053000,チリ中部沿岸,950,33.5S 72.0W,8.1,30,0.0,,2632.2,4502.4,0,,震央距離異常";
        QTest::newRow("prefixes, foreign namespaces, second coordinate") << "prefixed.xml"
            << "0,20240229184520,2,0,20240229184530," + r + ",20240229184520,相模湾,340,35.1N 139.4E,5.0,20,2.4,5弱,11.2,19.2,0,,OK";
        // This row has the same event, serial and values as the warning row. Only the seventeenth
        // field (0 instead of 2) and the empty area list differ.
        QTest::newRow("forecast of a warned update") << "same-serial-forecast.xml"
            << "0,20240101161010,4,0,20240101161022," + r + ",20240101161010,能登半島沖,390,37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,0,,OK";
    }

    void line()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, line);
        Telegram telegram;
        // ReadTelegram returns an empty string on success and a reason otherwise.
        QCOMPARE(ReadTelegram(FixtureBytes(fixture), &telegram), QString());
        const QString made = ReportLine(telegram, Tokyo, Received);
        QCOMPARE(made, line);
        // Eighteen commas means nineteen fields. A comma left inside a text value would shift
        // every later column, even if the text itself matched.
        QCOMPARE(made.count(QLatin1Char(',')), 18);
    }

    // The same telegram read on a machine that keeps UTC: every time moves with the zone.
    void lineInAnotherTimeZone()
    {
        // Only the zone changes here. The telegram, the report-line call and Received are the same
        // as in the Tokyo row.
        UseTimeZone("UTC");
        Telegram telegram;
        QCOMPARE(ReadTelegram(FixtureBytes(QStringLiteral("warning-areas.xml")), &telegram), QString());
        const QString made = ReportLine(telegram, Tokyo, Received);
        // The zone is put back before the check, because a failing QCOMPARE returns at once and
        // would otherwise leave the later tests in UTC.
        UseTimeZone("Asia/Tokyo");
        // The second field, 20240101161010, is unchanged. The fifth, sixth and seventh move back
        // nine hours, for example 161022 becomes 071022 and 120405 becomes 030405.
        QCOMPARE(made, QStringLiteral("0,20240101161010,4,0,20240101071022,20250102030405,20240101071010,能登半島沖,390,"
                                      "37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,2,390391380,OK"));
    }

    // A reason ending in a blank is only a prefix; the parser's message and position follow it.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << FixtureBytes(QStringLiteral("empty.xml")) << "empty";
        QTest::newRow("only blanks") << QByteArray(" \r\n\t\n") << "empty";
        QTest::newRow("not XML") << FixtureBytes(QStringLiteral("not-xml.txt")) << "not XML: ";
        QTest::newRow("cut short") << FixtureBytes(QStringLiteral("forecast.xml")).left(600) << "not XML: ";
        // A second copy, without its first 39 bytes, follows the first, so the bytes hold two root
        // elements.
        QTest::newRow("two roots") << FixtureBytes(QStringLiteral("cancel.xml")) + FixtureBytes(QStringLiteral("cancel.xml")).mid(39)
                                   << "not XML: ";
        QTest::newRow("another kind of telegram") << FixtureBytes(QStringLiteral("other-title.xml"))
                                                  << "not an early-warning telegram: its title is \"震度速報\"";
        QTest::newRow("another kind of document") << FixtureBytes(QStringLiteral("other-root.xml"))
                                                  << "not an early-warning telegram: the document is a {http://www.w3.org/2005/Atom}feed";
        // The title is right, but the root has no namespace, shown as "{}". The check rejects it
        // on the root alone.
        QTest::newRow("Report in no namespace") << QByteArray("<Report><Control><Title>緊急地震速報（警報）</Title></Control></Report>")
                                                << "not an early-warning telegram: the document is a {}Report";
        QTest::newRow("no EventID") << FixtureBytes(QStringLiteral("no-eventid.xml")) << "no EventID";
        QTest::newRow("no Serial") << FixtureBytes(QStringLiteral("no-serial.xml")) << "no Serial";
    }

    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Telegram telegram;
        const QString error = ReadTelegram(bytes, &telegram);
        // For a prefix reason, the error must also carry a "(line " position; other reasons must
        // match exactly.
        if (reason.endsWith(QLatin1Char(' ')))
            QVERIFY2(error.startsWith(reason) && error.contains(QLatin1String("(line ")), qPrintable(error));
        else
            QCOMPARE(error, reason);
    }
};

QTEST_APPLESS_MAIN(TestFeedLine)
#include "tst_feedline.moc"
