// The small pieces under the report line: text cleaning, the coordinate form, the
// great-circle distance and the filter's bounded memory.
#include "feed/coordinate.h"
#include "feed/reportfilter.h"
#include "feed/textvalue.h"

#include <QTest>

class TestFeedParts : public QObject
{
    Q_OBJECT

private slots:
    // Only ASCII blanks are trimmed at the ends. Inside the text, LF, CR or CR LF each become one
    // blank, and each ASCII comma becomes "、", two in a row giving two.
    void cleanText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "三陸沖" << "三陸沖";
        QTest::newRow("ends trimmed") << " \t\r\n三陸沖 \n " << "三陸沖";
        QTest::newRow("LF inside") << "三陸\n沖" << "三陸 沖";
        QTest::newRow("CR LF inside is one blank") << "三陸\r\n沖" << "三陸 沖";
        QTest::newRow("lone CR inside") << "三陸\r沖" << "三陸 沖";
        QTest::newRow("comma") << "a,b,,c" << "a、b、、c";
        // The full-width space is neither trimmed nor turned into an ASCII blank.
        QTest::newRow("full-width space kept") << "　三陸沖　" << "　三陸沖　";
        QTest::newRow("only blanks") << " \r\n " << "";
    }

    void cleanText()
    {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QCOMPARE(CleanText(text), clean);
    }

    // The text is the signed latitude, the signed longitude and an optional signed depth in
    // metres, ended by "/". Depth turns into whole km: -10000 gives 10, -9600 gives 10 and -10500
    // rounds up to 11.
    void coordinate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown");
        // A depth of -1 in the table matches a DepthKm with no value, compared through
        // value_or(-1).
        QTest::addColumn<int>("depth");  // -1: none
        QTest::newRow("north east with depth") << "+37.5+137.2-10000/" << true << "37.5N 137.2E" << 10;
        // The digits are shown as written, so "37.50" is not shortened to "37.5".
        QTest::newRow("digits as written") << "+37.50+137.25-9600/" << true << "37.50N 137.25E" << 10;
        QTest::newRow("south west") << "-33.5-72.0-30000/" << true << "33.5S 72.0W" << 30;
        QTest::newRow("no depth") << "+39.0+140.9/" << true << "39.0N 140.9E" << -1;
        QTest::newRow("at the surface") << "+39.0+140.9+0/" << true << "39.0N 140.9E" << 0;
        QTest::newRow("half a km rounds up") << "+39.0+140.9-10500/" << true << "39.0N 140.9E" << 11;
        // An empty text, a missing slash, a latitude over 90 and letters all give no value.
        QTest::newRow("unknown: empty") << "" << false << "" << -1;
        QTest::newRow("no slash") << "+37.5+137.2-10000" << false << "" << -1;
        QTest::newRow("latitude beyond the pole") << "+97.5+137.2/" << false << "" << -1;
        QTest::newRow("not numbers") << "+ab+137.2/" << false << "" << -1;
    }

    void coordinate()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, shown);
        QFETCH(int, depth);
        const auto p = ParseCoordinate(text);
        QCOMPARE(p.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(p->Text, shown);
        QCOMPARE(p->DepthKm.value_or(-1), depth);
    }

    void greatCircle_data()
    {
        QTest::addColumn<double>("lat1");
        QTest::addColumn<double>("lon1");
        QTest::addColumn<double>("lat2");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("km");
        QTest::newRow("same place") << 35.0 << 139.0 << 35.0 << 139.0 << 0.0;
        // 111.195 km per degree and 20015.087 km from pole to pole both match a sphere of radius
        // 6371 km, since 6371 × π ≈ 20015.087.
        QTest::newRow("one degree on the equator") << 0.0 << 0.0 << 0.0 << 1.0 << 111.195;
        QTest::newRow("pole to pole") << 90.0 << 0.0 << -90.0 << 0.0 << 20015.087;
        // Going from 179.5 to -179.5 is one degree across the date line, not 359.
        QTest::newRow("across the date line") << 0.0 << 179.5 << 0.0 << -179.5 << 111.195;
    }

    void greatCircle()
    {
        QFETCH(double, lat1);
        QFETCH(double, lon1);
        QFETCH(double, lat2);
        QFETCH(double, lon2);
        QFETCH(double, km);
        // The tolerance is one metre. On failure, the computed distance is printed to four
        // decimals.
        QVERIFY2(std::abs(GreatCircleKm(lat1, lon1, lat2, lon2) - km) < 0.001,
                 qPrintable(QString::number(GreatCircleKm(lat1, lon1, lat2, lon2), 'f', 4)));
    }

    // Only the most recent earthquakes are remembered: the first is forgotten once two
    // others came after it, and its report is new again.
    void filterForgetsOldEarthquakes()
    {
        // The filter's memory holds two earthquakes.
        ReportFilter filter(2);
        const auto report = [](const char *eventId) {
            Telegram t;
            t.ControlTitle = QStringLiteral("緊急地震速報（予報）");
            t.EventID = QString::fromLatin1(eventId);
            t.Serial = QStringLiteral("3");
            return t;
        };
        QCOMPARE(filter.admit(report("1")).What, ReportFilter::Verdict::New);
        QCOMPARE(filter.admit(report("1")).What, ReportFilter::Verdict::Repeat);
        QCOMPARE(filter.admit(report("2")).What, ReportFilter::Verdict::New);
        // Event 1 is still remembered, but this repeat does not refresh it. When 3 is admitted
        // next, 1 is the one forgotten, not 2.
        QCOMPARE(filter.admit(report("1")).What, ReportFilter::Verdict::Repeat);
        QCOMPARE(filter.admit(report("3")).What, ReportFilter::Verdict::New);
        // Event 1 comes back as new, and admitting it takes a place again. Event 3 is still held,
        // so the next step gives Repeat.
        QCOMPARE(filter.admit(report("1")).What, ReportFilter::Verdict::New);
        QCOMPARE(filter.admit(report("3")).What, ReportFilter::Verdict::Repeat);
    }
};

QTEST_APPLESS_MAIN(TestFeedParts)
#include "tst_feedparts.moc"
