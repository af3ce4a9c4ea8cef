// Wolfx and P2P地震情報 messages against the exact report line each must give, the
// drill and catch-up rules, and each malformed message against its reason.
#include "feedfixtures.h"
#include "feed/telegramfeed.h"

#include <QJsonArray>
#include <QTest>

#include <ctime>

// Lets TelegramFormat be used as a QTest data column.
Q_DECLARE_METATYPE(TelegramFormat)

namespace {

// The place every feed in these tests is built with; all expected lines assume it.
const FeedPlace Tokyo{35.68, 139.77};
// Read at 2025-01-02 12:04:05 Japan time; item 5 shows it in the local zone.
const QDateTime Received = QDateTime::fromString(QStringLiteral("2025-01-02T12:04:05+09:00"), Qt::ISODate);
// Received written as yyyyMMddHHmmss. It matches the +09:00 clock time only because initTestCase
// sets the local zone to Asia/Tokyo.
const QString R = QStringLiteral("20250102120405");

// One Wolfx warning area with fixed intensities, time and arrival flag; only the name and Type
// change between uses.
QJsonObject WarnArea(const char *name, const char *type)
{
    return QJsonObject{{QStringLiteral("Chiiki"), QString::fromUtf8(name)}, {QStringLiteral("Shindo1"), QStringLiteral("5-")},
                       {QStringLiteral("Shindo2"), QStringLiteral("4")},    {QStringLiteral("Time"), QStringLiteral("161030")},
                       {QStringLiteral("Type"), QString::fromUtf8(type)},    {QStringLiteral("Arrive"), false}};
}

// The base Wolfx report with one path changed. Passing QJsonValue::Undefined removes the key,
// which the rows rely on for the "is missing" cases.
QByteArray Wolfx(const QString &path, const QJsonValue &value)
{
    return JsonBytes(Changed(WolfxReport(), path, value));
}

QByteArray P2P(const QString &path, const QJsonValue &value)
{
    return JsonBytes(Changed(P2PReport(), path, value));
}

// A cancel with serial 5. The lines and outcomes below expect serial 5, kind cancel, and
// hypocentre fields left empty.
QJsonObject WolfxCancel()
{
    QJsonObject message = WolfxReport();
    message.insert(QStringLiteral("isCancel"), true);
    message.insert(QStringLiteral("Serial"), 5);
    return message;
}

} // namespace

class TestFeedJson : public QObject
{
    Q_OBJECT

private slots:
    // Fixing the zone before any test runs makes the local-time fields of each line independent of
    // the machine; without it, R and the sixth field would differ.
    void initTestCase()
    {
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }

    // Each row must be forwarded with no error and give exactly this line of 19 fields, with these
    // notes. drills is passed to the feed's constructor.
    void line_data()
    {
        QTest::addColumn<TelegramFormat>("format");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("drills");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("notes");
        const auto wolfx = TelegramFormat::Wolfx;
        const auto p2p = TelegramFormat::P2PQuake;
        // Fields 1 to 7 shared by most rows: event ID, serial 4, a flag that is 0 here and 1 in
        // the final and cancel rows, the announced time, R, the origin time and the epicentre
        // name.
        const QString head = QStringLiteral("20240101161010,4,0,20240101161022,") + R + QStringLiteral(",20240101161010,千葉県北西部,");

        // The first field is 0 for an ordinary report. Rows below give 1 for a Wolfx drill, 2 for
        // a P2P test and 3 for a cancel.
        QTest::newRow("Wolfx forecast") << wolfx << JsonBytes(WolfxReport()) << false
            << "0," + head + "341,35.7N 140.1E,4.6,70,3.2,3, 4.6, 7.9,1,,OK" << QStringList();
        QJsonObject warning = WolfxReport();
        warning.insert(QStringLiteral("Title"), QStringLiteral("緊急地震速報（警報）"));
        warning.insert(QStringLiteral("isWarn"), true);
        warning.insert(QStringLiteral("MaxIntensity"), QStringLiteral("5弱"));
        warning.insert(QStringLiteral("WarnArea"), QJsonArray{WarnArea("千葉県北西部", "警報"), WarnArea("茨城県南部", "予報"),
                                                              WarnArea("東京都２３区", "警報")});
        // Of the three areas, only the two of Type 警報 give codes, and those codes are written one
        // after the other in field 17, so 341 and 350 become 341350.
        QTest::newRow("Wolfx warning with areas") << wolfx << JsonBytes(warning) << false
            << "0," + head + "341,35.7N 140.1E,4.6,70,3.2,5弱, 4.6, 7.9,2,341350,OK" << QStringList();
        warning.insert(QStringLiteral("WarnArea"), QJsonArray{WarnArea("千葉県北西部", "警報"), WarnArea("どこか地方", "警報")});
        // An area name missing from the table is left out with a note, and the line is still
        // forwarded with the known area's code alone.
        QTest::newRow("Wolfx area not in the table") << wolfx << JsonBytes(warning) << false
            << "0," + head + "341,35.7N 140.1E,4.6,70,3.2,5弱, 4.6, 7.9,2,341,OK"
            << QStringList{QStringLiteral("area \"どこか地方\" is not in the area-code table: left out")};
        QTest::newRow("Wolfx final report") << wolfx << Wolfx(QStringLiteral("isFinal"), true) << false
            << "0,20240101161010,4,1,20240101161022," + R + ",20240101161010,千葉県北西部,341,35.7N 140.1E,4.6,70,3.2,3, 4.6, 7.9,1,,OK"
            << QStringList();
        QTest::newRow("Wolfx drill, drills on") << wolfx << Wolfx(QStringLiteral("isTraining"), true) << true
            << "1," + head + "341,35.7N 140.1E,4.6,70,3.2,3, 4.6, 7.9,1,,OK" << QStringList();
        QTest::newRow("Wolfx cancel") << wolfx << JsonBytes(WolfxCancel()) << false
            << "3,20240101161010,5,1,20240101161022," + R + ",,,,,,,,,,,3,," << QStringList();
        // An assumed hypocentre empties fields 9 to 12 and 14 to 15 and replaces OK in the last
        // field with the out-of-range text.
        QTest::newRow("Wolfx assumed hypocentre") << wolfx << Wolfx(QStringLiteral("isAssumption"), true) << false
            << "0," + head + "341,,,,,3,,,1,,震源データが計算範囲外" << QStringList();
        // The base report spells the key "Magunitude". With it removed, the correctly spelt key is
        // read instead, and 5.25 appears rounded to 5.3. The changed OriginalText empties field 8
        // and puts 4 in field 16.
        QJsonObject rightSpelling = WolfxReport();
        rightSpelling.remove(QStringLiteral("Magunitude"));
        rightSpelling.insert(QStringLiteral("Magnitude"), 5.25);
        rightSpelling.insert(QStringLiteral("OriginalText"), QStringLiteral("37 03 00 240101161022 C11 JN/// RK1"));
        QTest::newRow("Wolfx Magnitude spelt right, no epicentre code, rank 1") << wolfx << JsonBytes(rightSpelling) << false
            << "0," + head + ",35.7N 140.1E,5.3,70,3.8,3, 4.6, 7.9,4,,OK" << QStringList();
        // A serial given as the text "4" gives the same line as the number. Without OriginalText,
        // fields 8 and 16 are empty.
        QTest::newRow("Wolfx serial as text, no code form") << wolfx
            << JsonBytes(Changed(Changed(WolfxReport(), QStringLiteral("Serial"), QStringLiteral("4")), QStringLiteral("OriginalText"), QJsonValue::Undefined))
            << false << "0," + head + ",35.7N 140.1E,4.6,70,3.2,3, 4.6, 7.9,,,OK" << QStringList();

        // Every P2P line leaves field 8 empty; this report gives magnitude 5.9, intensity 5弱 and
        // the two area codes.
        QTest::newRow("P2P warning") << p2p << JsonBytes(P2PReport()) << false
            << "0," + head + ",35.7N 140.1E,5.9,70,4.4,5弱, 4.6, 7.9,2,341350,OK" << QStringList();
        QTest::newRow("P2P test, drills on") << p2p << P2P(QStringLiteral("test"), true) << true
            << "2," + head + ",35.7N 140.1E,5.9,70,4.4,5弱, 4.6, 7.9,2,341350,OK" << QStringList();
        QJsonObject cancel = P2PReport();
        cancel.insert(QStringLiteral("cancelled"), true);
        cancel.insert(QStringLiteral("areas"), QJsonValue::Null);
        cancel.insert(QStringLiteral("earthquake"), QJsonValue::Null);
        QTest::newRow("P2P cancel") << p2p << JsonBytes(cancel) << false
            << "3,20240101161010,4,1,20240101161022," + R + ",,,,,,,,,,,3,," << QStringList();
        QTest::newRow("P2P assumed hypocentre") << p2p << P2P(QStringLiteral("earthquake.condition"), QStringLiteral("仮定震源要素"))
            << false << "0," + head + ",,,,,5弱,,,2,341350,震源データが計算範囲外" << QStringList();
        // A magnitude of -1 empties fields 10 and 12 and switches the last field to the
        // out-of-range text, though the condition is unchanged.
        QTest::newRow("P2P unknown magnitude") << p2p << P2P(QStringLiteral("earthquake.hypocenter.magnitude"), -1) << false
            << "0," + head + ",35.7N 140.1E,,70,,5弱, 4.6, 7.9,2,341350,震源データが計算範囲外" << QStringList();
        // A depth of -1 empties fields 11 and 12, so field 12 depends on both magnitude and depth.
        QTest::newRow("P2P unknown depth") << p2p << P2P(QStringLiteral("earthquake.hypocenter.depth"), -1) << false
            << "0," + head + ",35.7N 140.1E,5.9,,,5弱, 4.6, 7.9,2,341350,震源データが計算範囲外" << QStringList();
        // A latitude of -200 also empties fields 11, 12, 14 and 15, which all depend on the
        // position.
        QTest::newRow("P2P unknown position") << p2p << P2P(QStringLiteral("earthquake.hypocenter.latitude"), -200) << false
            << "0," + head + ",,5.9,,,5弱,,,2,341350,震源データが計算範囲外" << QStringList();
        // Without originTime, field 6 takes 20240101161012 instead, while the event ID stays
        // 20240101161010.
        QTest::newRow("P2P arrival time without origin time")
            << p2p << P2P(QStringLiteral("earthquake.originTime"), QJsonValue::Undefined) << false
            << "0,20240101161010,4,0,20240101161022," + R + ",20240101161012,千葉県北西部,,35.7N 140.1E,5.9,70,4.4,5弱, 4.6, 7.9,2,341350,OK"
            << QStringList();
        QJsonObject unknownAreas = P2PReport();
        unknownAreas.insert(QStringLiteral("areas"),
                            QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("千葉県")}, {QStringLiteral("scaleFrom"), -1}},
                                       QJsonObject{{QStringLiteral("name"), QStringLiteral("千葉県北東部")}, {QStringLiteral("scaleFrom"), -1}}});
        // With every scaleFrom at -1, field 13 is empty. 千葉県 is unknown and gets a note, while
        // 千葉県北東部 alone gives the code 340.
        QTest::newRow("P2P unknown intensity, name not in the table") << p2p << JsonBytes(unknownAreas) << false
            << "0," + head + ",35.7N 140.1E,5.9,70,4.4,, 4.6, 7.9,2,340,OK"
            << QStringList{QStringLiteral("area \"千葉県\" is not in the area-code table: left out")};
    }

    void line()
    {
        QFETCH(TelegramFormat, format);
        QFETCH(QByteArray, message);
        QFETCH(bool, drills);
        QFETCH(QString, line);
        QFETCH(QStringList, notes);
        TelegramFeed feed(Tokyo, drills);
        const FeedOutcome outcome = feed.take(format, message, Received);
        QCOMPARE(outcome.Error, QString());
        QCOMPARE(outcome.What, FeedOutcome::Forward);
        QCOMPARE(outcome.Line, line);
        // Counting commas catches a field gained or lost even where an expected line was written
        // to match.
        QCOMPARE(outcome.Line.count(QLatin1Char(',')), 18);
        QCOMPARE(outcome.Notes, notes);
        QCOMPARE(outcome.EventID, QStringLiteral("20240101161010"));
    }

    // The ASCII +/- spellings and the 弱/強 spellings give the same field 13, and 不明 leaves it
    // empty.
    void wolfxIntensity_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << "0" << "0";
        QTest::newRow("4") << "4" << "4";
        QTest::newRow("5-") << "5-" << "5弱";
        QTest::newRow("5弱") << "5弱" << "5弱";
        QTest::newRow("5+") << "5+" << "5強";
        QTest::newRow("5強") << "5強" << "5強";
        QTest::newRow("6-") << "6-" << "6弱";
        QTest::newRow("6弱") << "6弱" << "6弱";
        QTest::newRow("6+") << "6+" << "6強";
        QTest::newRow("6強") << "6強" << "6強";
        QTest::newRow("7") << "7" << "7";
        QTest::newRow("不明") << "不明" << "";
    }

    void wolfxIntensity()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, shown);
        TelegramFeed feed(Tokyo);
        const FeedOutcome outcome = feed.take(TelegramFormat::Wolfx, Wolfx(QStringLiteral("MaxIntensity"), spelling), Received);
        QCOMPARE(outcome.What, FeedOutcome::Forward);
        QCOMPARE(outcome.Line.section(QLatin1Char(','), 13, 13), shown);
    }

    // P2P scaleFrom values against field 13; for example, 45 shows 5弱 and -1 leaves the field
    // empty. Each row is named by the number as formatted by QString::number.
    void p2pIntensity_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("shown");
        const QList<std::pair<double, const char *>> scales = {{0, "0"},     {10, "1"},    {20, "2"},    {30, "3"},
                                                               {40, "4"},    {45, "5弱"}, {50, "5強"}, {55, "6弱"},
                                                               {60, "6強"}, {70, "7"},    {-1, ""}};
        for (const auto &[scale, shown] : scales)
            QTest::newRow(qPrintable(QString::number(scale))) << scale << QString::fromUtf8(shown);
    }

    // The largest scaleFrom of the areas; the second area stays at -1.
    void p2pIntensity()
    {
        QFETCH(double, scale);
        QFETCH(QString, shown);
        // The first area stays at -1, so whatever field 13 shows comes from the second area's
        // scale.
        QJsonObject message = P2PReport();
        message.insert(QStringLiteral("areas"),
                       QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("千葉県北西部")}, {QStringLiteral("scaleFrom"), -1}},
                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("東京都２３区")}, {QStringLiteral("scaleFrom"), scale}}});
        TelegramFeed feed(Tokyo);
        const FeedOutcome outcome = feed.take(TelegramFormat::P2PQuake, JsonBytes(message), Received);
        QCOMPARE(outcome.What, FeedOutcome::Forward);
        QCOMPARE(outcome.Line.section(QLatin1Char(','), 13, 13), shown);
    }

    // What the caller learns of a forwarded report besides its line.
    void outcomeNamesTheReport_data()
    {
        QTest::addColumn<TelegramFormat>("format");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("issued");
        // Issued is compared as a point in time at +09:00. The P2P row moves issue.time to
        // 16:10:23 and expects that exact time back.
        QTest::newRow("XML warning") << TelegramFormat::JmaXml << FixtureBytes(QStringLiteral("warning-areas.xml")) << "4"
                                     << "warning" << "2024-01-01T16:10:22+09:00";
        QTest::newRow("Wolfx forecast") << TelegramFormat::Wolfx << JsonBytes(WolfxReport()) << "4" << "forecast"
                                        << "2024-01-01T16:10:22+09:00";
        QTest::newRow("Wolfx warning") << TelegramFormat::Wolfx << Wolfx(QStringLiteral("isWarn"), true) << "4" << "warning"
                                       << "2024-01-01T16:10:22+09:00";
        QTest::newRow("Wolfx cancel") << TelegramFormat::Wolfx << JsonBytes(WolfxCancel()) << "5" << "cancel"
                                      << "2024-01-01T16:10:22+09:00";
        QTest::newRow("P2P warning") << TelegramFormat::P2PQuake << P2P(QStringLiteral("issue.time"), QStringLiteral("2024/01/01 16:10:23"))
                                     << "4" << "warning" << "2024-01-01T16:10:23+09:00";
    }

    void outcomeNamesTheReport()
    {
        QFETCH(TelegramFormat, format);
        QFETCH(QByteArray, message);
        QFETCH(QString, serial);
        QFETCH(QString, kind);
        QFETCH(QString, issued);
        TelegramFeed feed(Tokyo);
        const FeedOutcome outcome = feed.take(format, message, Received);
        QCOMPARE(outcome.What, FeedOutcome::Forward);
        // Serial comes back as text, and ReportKind is one of warning, forecast or cancel in these
        // rows.
        QCOMPARE(outcome.Serial, serial);
        QCOMPARE(outcome.ReportKind, kind);
        QCOMPARE(outcome.Issued, QDateTime::fromString(issued, Qt::ISODate));
    }

    // Drills and test deliveries of the services stay out unless drills are on; XML
    // drills are forwarded either way, marked.
    void drillsOff_data()
    {
        QTest::addColumn<TelegramFormat>("format");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Wolfx drill") << TelegramFormat::Wolfx << Wolfx(QStringLiteral("isTraining"), true)
                                     << "a drill (isTraining), and drills are off";
        QTest::newRow("P2P test") << TelegramFormat::P2PQuake << P2P(QStringLiteral("test"), true)
                                  << "a test delivery (test), and drills are off";
        // The XML drill has an empty reason, so it must be forwarded with 1 as its first field
        // even though drills are off.
        QTest::newRow("XML drill") << TelegramFormat::JmaXml << FixtureBytes(QStringLiteral("drill.xml")) << "";
    }

    void drillsOff()
    {
        QFETCH(TelegramFormat, format);
        QFETCH(QByteArray, message);
        QFETCH(QString, reason);
        TelegramFeed feed(Tokyo);
        const FeedOutcome outcome = feed.take(format, message, Received);
        QCOMPARE(outcome.What, reason.isEmpty() ? FeedOutcome::Forward : FeedOutcome::Dropped);
        QCOMPARE(outcome.Error, reason);
        // A dropped message has an empty line, so its first field is empty too.
        QCOMPARE(outcome.Line.section(QLatin1Char(','), 0, 0), reason.isEmpty() ? QStringLiteral("1") : QString());
    }

    // A catch-up message issued longer ago than the caller allows is dropped; live
    // messages have no such limit.
    void catchUpAge_data()
    {
        QTest::addColumn<TelegramFormat>("format");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("maxAge");  // -1: none
        QTest::addColumn<QString>("reason");
        const auto wolfx = TelegramFormat::Wolfx;
        const QByteArray report = JsonBytes(WolfxReport());
        // At 60 s with a 60 s limit the report is still forwarded, so the limit is inclusive; at
        // 61 s it is dropped.
        QTest::newRow("Wolfx within the limit") << wolfx << report << 60 << 60 << "";
        QTest::newRow("Wolfx beyond it") << wolfx << report << 61 << 60 << "a catch-up report issued 61 s ago, more than 60 s";
        QTest::newRow("live, a day late") << wolfx << report << 86400 << -1 << "";
        QTest::newRow("P2P history beyond the limit") << TelegramFormat::P2PQuake << JsonBytes(P2PReport()) << 3600 << 300
                                                      << "a catch-up report issued 3600 s ago, more than 300 s";
        QTest::newRow("XML beyond the limit") << TelegramFormat::JmaXml << FixtureBytes(QStringLiteral("warning-areas.xml")) << 301
                                              << 300 << "a catch-up report issued 301 s ago, more than 300 s";
    }

    void catchUpAge()
    {
        QFETCH(TelegramFormat, format);
        QFETCH(QByteArray, message);
        QFETCH(int, secondsLater);
        QFETCH(int, maxAge);
        QFETCH(QString, reason);
        const QDateTime issued = QDateTime::fromString(QStringLiteral("2024-01-01T16:10:22+09:00"), Qt::ISODate);
        TelegramFeed feed(Tokyo);
        // The message is received secondsLater after its issue time. A negative maxAge becomes
        // std::nullopt, meaning no limit, which is why the day-late live row passes.
        const FeedOutcome outcome = feed.take(format, message, issued.addSecs(secondsLater),
                                              maxAge < 0 ? std::nullopt : std::optional<qint64>(maxAge));
        QCOMPARE(outcome.Error, reason);
        QCOMPARE(outcome.What, reason.isEmpty() ? FeedOutcome::Forward : FeedOutcome::Dropped);
        // EventID is filled in even when the report is dropped for age.
        QCOMPARE(outcome.EventID, QStringLiteral("20240101161010"));
    }

    void badMessage_data()
    {
        QTest::addColumn<TelegramFormat>("format");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("reason");
        const auto wolfx = TelegramFormat::Wolfx;
        const auto p2p = TelegramFormat::P2PQuake;
        // Whitespace alone counts as empty.
        QTest::newRow("empty") << wolfx << QByteArray(" \n") << "empty";
        QTest::newRow("not JSON") << wolfx << QByteArray("ping") << "not JSON: illegal value (at byte 1)";
        // Cutting the report after 40 bytes must give the parser's reason and the byte position
        // named in the text.
        QTest::newRow("cut short") << p2p << JsonBytes(P2PReport()).left(40) << "not JSON: unterminated string (at byte 41)";
        QTest::newRow("not an object") << p2p << QByteArray("[556]") << "not a JSON object";
        // Heartbeat and pong messages are rejected as not early warnings, with their type named in
        // the reason.
        QTest::newRow("Wolfx heartbeat") << wolfx << QByteArray(R"({"type":"heartbeat","ver":22,"id":"8f0c","timestamp":"1735787045000"})")
                                         << "not an early warning: a Wolfx \"heartbeat\" message";
        QTest::newRow("Wolfx pong") << wolfx << QByteArray(R"({"type":"pong","timestamp":"1735787045000"})")
                                    << "not an early warning: a Wolfx \"pong\" message";
        QTest::newRow("Wolfx without EventID") << wolfx << Wolfx(QStringLiteral("EventID"), QJsonValue::Undefined)
                                               << "\"EventID\" is missing";
        // A missing EventID and an empty one give different reasons.
        QTest::newRow("Wolfx empty EventID") << wolfx << Wolfx(QStringLiteral("EventID"), QString()) << "no EventID";
        QTest::newRow("Wolfx latitude as text") << wolfx << Wolfx(QStringLiteral("Latitude"), QStringLiteral("35.7"))
                                                << "\"Latitude\" is text, not a number";
        QTest::newRow("Wolfx without magnitude") << wolfx << Wolfx(QStringLiteral("Magunitude"), QJsonValue::Undefined)
                                                 << "\"Magunitude\" is missing";
        QTest::newRow("Wolfx cancel flag as text") << wolfx << Wolfx(QStringLiteral("isCancel"), QStringLiteral("false"))
                                                   << "\"isCancel\" is text, not a boolean";
        // A non-whole serial is refused, whereas the text "4" in line_data is accepted.
        QTest::newRow("Wolfx serial not whole") << wolfx << Wolfx(QStringLiteral("Serial"), 2.5) << "\"Serial\" is no whole number: 2.5";
        QTest::newRow("Wolfx time in another form") << wolfx << Wolfx(QStringLiteral("AnnouncedTime"), QStringLiteral("2024-01-01T16:10:22"))
                                                    << "\"AnnouncedTime\" is no time of the form yyyy/MM/dd HH:mm:ss: \"2024-01-01T16:10:22\"";
        QTest::newRow("Wolfx area not an object") << wolfx << Wolfx(QStringLiteral("WarnArea"), QJsonArray{QStringLiteral("千葉県北西部")})
                                                  << "\"WarnArea[0]\" is text, not an object";
        // The P2P code is checked first: 551 and 554 are refused with the code named, even when
        // the rest of the message is a full report.
        QTest::newRow("P2P quake information") << p2p << P2P(QStringLiteral("code"), 551)
                                               << "not an early warning: a P2P地震情報 message of code 551";
        QTest::newRow("P2P detection") << p2p << QByteArray(R"({"code":554,"id":"5fba","time":"2024/01/01 16:10:19.963","type":"Full"})")
                                       << "not an early warning: a P2P地震情報 message of code 554";
        QTest::newRow("P2P without cancelled") << p2p << P2P(QStringLiteral("cancelled"), QJsonValue::Undefined)
                                               << "\"cancelled\" is missing";
        QTest::newRow("P2P serial as a boolean") << p2p << P2P(QStringLiteral("issue.serial"), true)
                                                 << "\"issue.serial\" is a boolean, not text";
        // A null earthquake is refused here because cancelled stays false; the cancel rows above
        // pass with the same null.
        QTest::newRow("P2P report without its earthquake") << p2p << P2P(QStringLiteral("earthquake"), QJsonValue::Null)
                                                           << "\"earthquake\" is null, not an object";
        QTest::newRow("P2P without latitude") << p2p << P2P(QStringLiteral("earthquake.hypocenter.latitude"), QJsonValue::Undefined)
                                              << "\"earthquake.hypocenter.latitude\" is missing";
        // The reason names the path with the array index, here areas[0].scaleFrom.
        QTest::newRow("P2P scale as text") << p2p << P2P(QStringLiteral("areas"), QJsonArray{QJsonObject{
                                                      {QStringLiteral("name"), QStringLiteral("千葉県北西部")}, {QStringLiteral("scaleFrom"), QStringLiteral("45")}}})
                                           << "\"areas[0].scaleFrom\" is text, not a number";
    }

    void badMessage()
    {
        QFETCH(TelegramFormat, format);
        QFETCH(QByteArray, message);
        QFETCH(QString, reason);
        // Drills are on, so a drill flag can never be the reason; each row must give Bad, this
        // exact reason and an empty line.
        TelegramFeed feed(Tokyo, true);
        const FeedOutcome outcome = feed.take(format, message, Received);
        QCOMPARE(outcome.What, FeedOutcome::Bad);
        QCOMPARE(outcome.Error, reason);
        QCOMPARE(outcome.Line, QString());
    }
};

QTEST_APPLESS_MAIN(TestFeedJson)
#include "tst_feedjson.moc"
