/*
 * Checks MakeSubjectBody, which turns a report line, a condition view and a mail format into a
 * mail's subject and body and keeps a TComposeState across the reports of a series, and the
 * helpers GetYuyoSec and ItemIndexOf. Reports come from ReportLine(), whose items can be replaced
 * by index; every row starts from ExampleFormat() and changes only what it tests. The time passed
 * as now is ComposedAt unless a row moves it, so a composed body opens with TimeLine.
 */
#include "report/composition.h"
#include "reportline.h"
#include "common/areacode.h"
#include "logcapture.h"

#include <QtTest>

namespace {

const QDateTime ComposedAt(QDate(2014, 1, 12), QTime(21, 45, 55));
// The body's first line, followed by an empty line, with CRLF endings as the body uses throughout.
const QString TimeLine = QStringLiteral("(2014/01/12 21:45:55 現在)\r\n\r\n");

// With these settings the default report fills the worked example below; SubjectTitle2 replaces
// the title only when item 12 reaches the threshold shown in the subject rows.
TMailFormat ExampleFormat()
{
    TMailFormat format;
    format.Subject = QStringList{"震央地名", "マグニチュード", "最大震度", "S波の猶予時間"};
    format.Body = QStringList{"報番号",           "地震発生時刻", "震央地名", "マグニチュード",
                              "震源の深さ",       "現在地の予想震度", "精度", "警報発令地域"};
    format.SubjectTitle = QStringLiteral("地震");
    format.SubjectTitle2 = QStringLiteral("緊急地震");
    format.Shindo = 7;
    format.MapURL = true;
    return format;
}

// Conditions every test report meets.
const TConditionView Magnitude5{false, true, 10, false, 0};

} // namespace

class CompositionTest : public QObject
{
    Q_OBJECT

    LogCapture logs;  // error lines land in a folder of their own

private slots:

    void workedExample()
    {
        TComposeState state;
        TMailContent mail;
        // Composing the default report sets AlreadySent, the test mail mode and FShindo from the
        // predicted intensity, 1.2 here.
        QVERIFY(MakeSubjectBody(ReportLine(), Magnitude5, ExampleFormat(), state, ComposedAt, mail));
        // The remaining time is 91 s: the S value 124.5 rounds to 124, and ComposedAt is 33 s
        // after the origin 21:45:22.
        QCOMPARE(mail.Subject, QStringLiteral("(Test)地震 三陸沖 M7.2 最大:5弱 猶予:91秒"));
        const QStringList expected{
            "(2014/01/12 21:45:55 現在)",
            "",
            "第3報(終)",
            "発生:2014/01/12 21:45:22",
            "震央:三陸沖",
            "規模:7.2",
            "深さ:30km",
            "予想:1.2",
            "精度:テリトリー法（中）",
            "警報:",
            "岩手県沿岸北部 岩手県沿岸南部 宮城県北部",
            "",
            "https://maps.google.com/maps?t=k&ll=36.0,136.0&q=39.26,146.42&z=5&output=classic&dg=opt",
        };
        // Warning areas follow on their own line, names separated by single blanks, and the map
        // link comes after an empty line.
        QCOMPARE(mail.Body.split(QStringLiteral("\r\n")), expected);
        QVERIFY(state.AlreadySent);
        QCOMPARE(state.FSendMailMode, smmTest);
        QCOMPARE(state.FShindo, 1.2f);
    }

    void subject_data()
    {
        QTest::addColumn<ItemOverrides>("items");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("subject");

        const QString title = QStringLiteral("地震");
        const QStringList ho{"報番号"};
        const QStringList yuyo{"S波の猶予時間"};
        // Item 3 at "0" marks a report as not final; an empty item 3 adds the final mark.
        QTest::newRow("not final") << ItemOverrides{{2, "5"}, {3, "0"}} << ho << title << ComposedAt
                                   << QStringLiteral("(Test)地震 第5報");
        QTest::newRow("final flag empty") << ItemOverrides{{2, "5"}, {3, ""}} << ho << title
                                          << ComposedAt << QStringLiteral("(Test)地震 第5報(終)");
        // At 3.5 in item 12 the heading becomes SubjectTitle2, at 3.4 it stays SubjectTitle.
        QTest::newRow("intensity at threshold") << ItemOverrides{{12, "3.5"}} << ho << title
                                                << ComposedAt << QStringLiteral("(Test)緊急地震 第3報(終)");
        QTest::newRow("intensity below threshold") << ItemOverrides{{12, "3.4"}} << ho << title
                                                   << ComposedAt << QStringLiteral("(Test)地震 第3報(終)");
        // Item 0 at "1" gives the drill prefix, and an empty title adds no heading text.
        QTest::newRow("drill, empty heading") << ItemOverrides{{0, "1"}} << QStringList{"震央地名"}
                                              << QString() << ComposedAt << QStringLiteral("(訓練) 三陸沖");
        // With a blank before 2 in item 0 the mail is normal, so no test prefix is added.
        QTest::newRow("blank before 2 is normal") << ItemOverrides{{0, " 2"}} << QStringList{"震央地名"}
                                                  << title << ComposedAt << QStringLiteral("地震 三陸沖");
        QTest::newRow("no name matches") << ItemOverrides{} << QStringList{"xyz"} << title
                                         << ComposedAt << QStringLiteral("(Test)地震");
        // An item that yields no text still leaves the blank that separates subject items.
        QTest::newRow("empty item keeps its blank") << ItemOverrides{{16, "7"}} << QStringList{"精度"}
                                                    << title << ComposedAt << QStringLiteral("(Test)地震 ");
        QTest::newRow("warning for own area") << ItemOverrides{{17, "340341342"}}
                                              << QStringList{"警報発令地域"} << title << ComposedAt
                                              << QStringLiteral("(Test)地震 警報");
        QTest::newRow("no warning for own area") << ItemOverrides{} << QStringList{"警報発令地域"}
                                                 << title << ComposedAt << QStringLiteral("(Test)地震 ");
        // An S value of 650 is out of range, so the remaining time shows 10000.
        QTest::newRow("S 650") << ItemOverrides{{15, "650"}} << yuyo << title << ComposedAt
                               << QStringLiteral("(Test)地震 猶予:10000秒");
        // When the origin time is not 14 digits no remaining time can be computed, and the raw S
        // value is shown instead.
        QTest::newRow("origin not 14 digits") << ItemOverrides{{6, "2014011221452"}} << yuyo << title
                                              << ComposedAt << QStringLiteral("(Test)地震 S波:124.5秒");
        QTest::newRow("S not a number") << ItemOverrides{{15, "abc"}} << yuyo << title << ComposedAt
                                        << QStringLiteral("(Test)地震 S波:abc秒");
        // 90.5 s later the elapsed time is 123.5 s, leaving 0.5 s, which floors to 0 and shows the
        // arrival word; at 92 s it is -1.
        QTest::newRow("less than a second left")
            << ItemOverrides{} << yuyo << title << ComposedAt.addMSecs(90'500)
            << QStringLiteral("(Test)地震 到達");
        QTest::newRow("S wave passed") << ItemOverrides{} << yuyo << title << ComposedAt.addSecs(92)
                                       << QStringLiteral("(Test)地震 到達");
    }

    void subject()
    {
        QFETCH(ItemOverrides, items);
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QFETCH(QDateTime, now);
        QFETCH(QString, subject);

        TMailFormat format = ExampleFormat();
        format.Subject = names;
        format.SubjectTitle = title;
        TComposeState state;
        TMailContent mail;
        QVERIFY(MakeSubjectBody(ReportLine(items), Magnitude5, format, state, now, mail));
        QCOMPARE(mail.Subject, subject);
    }

    void body_data()
    {
        QTest::addColumn<ItemOverrides>("items");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("mapURL");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("afterTimeLine");

        const QStringList keiho{"警報発令地域"};
        const QStringList epicentre{"震央地名"};
        QTest::newRow("same name twice") << ItemOverrides{} << QStringList{"震央地名", "震央地名"} << false
                                         << QString() << QStringLiteral("震央:三陸沖\r\n震央:三陸沖\r\n");
        // An origin time that fails to parse prints this fixed date rather than failing the mail.
        QTest::newRow("bad origin time") << ItemOverrides{{6, "2014011221452"}} << QStringList{"地震発生時刻"}
                                         << false << QString()
                                         << QStringLiteral("発生:1899/12/30 00:00:00\r\n");
        // No warning areas, or only codes the area list does not know, give the "none" line.
        QTest::newRow("no warning areas") << ItemOverrides{{17, ""}} << keiho << false << QString()
                                          << QStringLiteral("警報:なし\r\n");
        QTest::newRow("only unknown codes") << ItemOverrides{{17, "999998"}} << keiho << false << QString()
                                            << QStringLiteral("警報:なし\r\n");
        // Twenty-one digits are seven codes, placed three names to a line.
        QTest::newRow("seven codes") << ItemOverrides{{17, "210211220221222250251"}} << keiho << false
                                     << QString()
                                     << QStringLiteral("警報:\r\n岩手県沿岸北部 岩手県沿岸南部 宮城県北部\r\n"
                                                       "宮城県南部 宮城県中部 福島県中通り\r\n福島県浜通り\r\n");
        // An unknown code between known ones keeps its slot as an empty name, so two blanks
        // separate the known names.
        QTest::newRow("unknown code between known") << ItemOverrides{{17, "210999211"}} << keiho << false
                                                    << QString()
                                                    << QStringLiteral("警報:\r\n岩手県沿岸北部  岩手県沿岸南部\r\n");
        // An item value that yields no text still takes a line of its own.
        QTest::newRow("empty item is an empty line") << ItemOverrides{{16, "x"}} << QStringList{"精度", "震央地名"}
                                                     << false << QString()
                                                     << QStringLiteral("\r\n震央:三陸沖\r\n");
        QTest::newRow("map link, empty position")
            << ItemOverrides{{9, ""}} << epicentre << true << DefaultGoogleMapsURL
            << QStringLiteral("震央:三陸沖\r\n\r\n"
                              "https://maps.google.com/maps?t=k&ll=36.0,136.0&q=&z=5&output=classic&dg=opt");
        // The placeholder is replaced in any letter case, and the N and E marks of the position
        // are dropped.
        QTest::newRow("map link, any case of the placeholder")
            << ItemOverrides{{9, "39.2n 142.6e"}} << epicentre << true
            << QStringLiteral("https://m.example/?a=latlon&b=LATLON")
            << QStringLiteral("震央:三陸沖\r\n\r\nhttps://m.example/?a=39.2,142.6&b=39.2,142.6");
        // Query characters in the position are percent-encoded, so they cannot add fields to the
        // link.
        QTest::newRow("map link, query characters encoded")
            << ItemOverrides{{9, "33.9S 151.2E&z=1#x"}} << epicentre << true << DefaultGoogleMapsURL
            << QStringLiteral("震央:三陸沖\r\n\r\nhttps://maps.google.com/maps?t=k&ll=36.0,136.0"
                              "&q=33.9S,151.2%26z%3D1%23x&z=5&output=classic&dg=opt");
        // Without body items no link is added, and the body ends after TimeLine.
        QTest::newRow("map link, no body items") << ItemOverrides{} << QStringList{} << true
                                                 << DefaultGoogleMapsURL << QString();
    }

    void body()
    {
        QFETCH(ItemOverrides, items);
        QFETCH(QStringList, names);
        QFETCH(bool, mapURL);
        QFETCH(QString, templ);
        QFETCH(QString, afterTimeLine);

        TMailFormat format = ExampleFormat();
        format.Body = names;
        format.MapURL = mapURL;
        format.GoogleMapsURL = templ;
        TComposeState state;
        TMailContent mail;
        QVERIFY(MakeSubjectBody(ReportLine(items), Magnitude5, format, state, ComposedAt, mail));
        QCOMPARE(mail.Body, TimeLine + afterTimeLine);
    }

    void cancelNotice()
    {
        TComposeState state;
        // With a mail already sent for the series, item 0 at 3 and magnitude 0.0 compose the
        // cancel notice in place of the normal mail.
        state.AlreadySent = true;
        TMailContent mail;
        QVERIFY(MakeSubjectBody(ReportLine({{0, "3"}, {10, "0.0"}}), Magnitude5, ExampleFormat(), state,
                                ComposedAt, mail));
        QCOMPARE(mail.Subject, QStringLiteral("キャンセル報"));
        QCOMPARE(mail.Body, QStringLiteral("速報(ID:20140112214522)は\r\nキャンセル（取り消し）されました。"));
        QCOMPARE(state.FSendMailMode, smmCancel);
    }

    void cancelWithoutSubjectItems()
    {
        TMailFormat format = ExampleFormat();
        format.Subject.clear();
        format.Body = QStringList{"震央地名"};
        format.MapURL = false;
        TComposeState state;
        TMailContent mail;
        // Here nothing was sent before, so item 0 at 3 composes a normal mail; an empty subject
        // list gives an empty subject, not even the title.
        QVERIFY(MakeSubjectBody(ReportLine({{0, "3"}}), Magnitude5, format, state, ComposedAt, mail));
        QVERIFY(mail.Subject.isEmpty());
        QCOMPARE(mail.Body, TimeLine + QStringLiteral("震央:三陸沖\r\n"));
        QCOMPARE(state.FSendMailMode, smmNormal);
    }

    void decisionOncePerSeries()
    {
        TComposeState state;
        TMailContent refused;
        // A report that fails the conditions returns false, leaves both outputs empty and does not
        // mark the series.
        QVERIFY(!MakeSubjectBody(ReportLine({{10, "4.9"}}), Magnitude5, ExampleFormat(), state,
                                 ComposedAt, refused));
        QVERIFY(!state.AlreadySent);
        QVERIFY(refused.Subject.isEmpty() && refused.Body.isEmpty());

        TMailContent first, second;
        QVERIFY(MakeSubjectBody(ReportLine(), Magnitude5, ExampleFormat(), state, ComposedAt, first));
        QVERIFY(state.AlreadySent);
        // Once the series has passed, later reports are composed even at magnitude 0.0.
        QVERIFY(MakeSubjectBody(ReportLine({{10, "0.0"}}), Magnitude5, ExampleFormat(), state,
                                ComposedAt, second));
        QVERIFY(second.Subject.contains(QStringLiteral("M0.0")));

        TMailContent none;
        // An empty line composes nothing, even in a series already sent.
        QVERIFY(!MakeSubjectBody(QString(), Magnitude5, ExampleFormat(), state, ComposedAt, none));
    }

    void yuyoSeconds_data()
    {
        QTest::addColumn<float>("s");
        QTest::addColumn<int>("afterOrigin");  // ms from origin to now
        QTest::addColumn<int>("seconds");
        // The S value is rounded half to even before the elapsed time is taken off: 124.5 gives
        // 124 minus 33 = 91, 125.5 gives 126 minus 33 = 93.
        QTest::newRow("124.5 rounds down to even") << 124.5f << 33'000 << 91;
        QTest::newRow("125.5 rounds up to even") << 125.5f << 33'000 << 93;
        // What is left is floored: 10 minus 0.5 gives 9, and 10 minus 10.001 gives -1.
        QTest::newRow("fraction left dropped") << 10.0f << 500 << 9;
        QTest::newRow("due now") << 10.0f << 10'000 << 0;
        QTest::newRow("passed") << 10.0f << 10'001 << -1;
        QTest::newRow("599.9 still counted") << 599.9f << 0 << 600;
        // S values of 600 or more, and negative ones, return 10000 without counting; 599.9 still
        // counts as 600.
        QTest::newRow("600") << 600.0f << 0 << 10000;
        QTest::newRow("negative") << -0.1f << 0 << 10000;
    }

    void yuyoSeconds()
    {
        QFETCH(float, s);
        QFETCH(int, afterOrigin);
        QFETCH(int, seconds);
        const QDateTime origin(QDate(2014, 1, 12), QTime(21, 45, 22));
        QCOMPARE(GetYuyoSec(s, origin, origin.addMSecs(afterOrigin)), seconds);
    }

    void itemIndex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("whole name") << QStringLiteral("震源の深さ") << 11;
        // A name matches the first item that starts with it, so the shorter name finds index 9
        // before the full name at 11.
        QTest::newRow("prefix finds the first") << QStringLiteral("震源") << 9;
        QTest::newRow("last") << QStringLiteral("計算結果") << 18;
        // An empty name matches the first item; a name longer than every item name matches none
        // and gives -1.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("longer than any") << QStringLiteral("計算結果です") << -1;
        QTest::newRow("unknown") << QStringLiteral("xyz") << -1;
    }

    void itemIndex()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(ItemIndexOf(name), index);
    }
};

QTEST_MAIN(CompositionTest)

#include "tst_composition.moc"
