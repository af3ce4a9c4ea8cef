/*
 * Tests the report-line helpers. One helper splits a comma-separated line into a record of
 * EqItemCount items, dropping extra items and padding missing ones with empty strings. Another
 * reads the send mode from the first item. A third parses fourteen-digit time stamps, giving
 * ZeroDateTime for anything invalid and logging an error only for non-digits. ShindoText turns a
 * float into its text by bands. The expected items are derived from ReportLine by splitting it the
 * same way.
 */
#include "common/eqinfo.h"
#include "logcapture.h"
#include "reportline.h"

#include <QTest>

class TestEqInfo : public QObject
{
    Q_OBJECT
private slots:
    void cutsReportLine_data();
    void cutsReportLine();
    void emptyLineGivesNoRecord();
    void sendMailMode_data();
    void sendMailMode();
    void timeStamps_data();
    void timeStamps();
    void zeroDateTimePrints();
    void shindoText_data();
    void shindoText();
};

namespace {

// Built once; the rows derive their expectations by splitting this line.
const QString workedLine = ReportLine();

QStringList workedItems()
{
    return workedLine.split(QLatin1Char(','));
}

// Pads with empty strings up to EqItemCount, the number of items every record is compared at.
QStringList padded(QStringList items)
{
    while (items.size() < EqItemCount)
        items.append(QString());
    return items;
}

} // namespace

void TestEqInfo::cutsReportLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");

    const QStringList all = workedItems();
    QTest::newRow("worked example") << workedLine << all;
    // A line with only the first 17 items gives a record whose remaining items are empty.
    QTest::newRow("17 items") << QStringList(all.mid(0, 17)).join(QLatin1Char(','))
                              << padded(all.mid(0, 17));
    // Items beyond EqItemCount, and an empty item after a trailing comma, are dropped.
    QTest::newRow("20th item dropped") << workedLine + QStringLiteral(",extra") << all;
    QTest::newRow("trailing comma") << workedLine + QStringLiteral(",") << all;
    QTest::newRow("empty middle item") << QStringLiteral("a,,b")
                                       << padded({QStringLiteral("a"), QString(), QStringLiteral("b")});
    QTest::newRow("one item") << QStringLiteral("x") << padded({QStringLiteral("x")});
    // Blanks around items are kept: splitting does not trim.
    QTest::newRow("blanks kept") << QStringLiteral(" 2 , a")
                                 << padded({QStringLiteral(" 2 "), QStringLiteral(" a")});
    // A line of only commas still gives a record, with every item empty.
    QTest::newRow("only commas") << QStringLiteral(",,") << padded({});
}

void TestEqInfo::cutsReportLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);
    const std::optional<TEqInfo> info = TextToEqInfo(line);
    QVERIFY(info);
    QCOMPARE(QStringList(info->Items.begin(), info->Items.end()), items);
}

void TestEqInfo::emptyLineGivesNoRecord()
{
    // An empty line gives no record, while ",," above still gives one.
    QVERIFY(!TextToEqInfo(QString()));
}

void TestEqInfo::sendMailMode_data()
{
    QTest::addColumn<QString>("item0");
    QTest::addColumn<int>("mode");
    // Only the exact texts 1, 2 and 3 pick a special mode; 0, empty, " 2" and "02" all give the
    // normal mode.
    QTest::newRow("1") << QStringLiteral("1") << int(smmKunren);
    QTest::newRow("2") << QStringLiteral("2") << int(smmTest);
    QTest::newRow("3") << QStringLiteral("3") << int(smmCancel);
    QTest::newRow("0") << QStringLiteral("0") << int(smmNormal);
    QTest::newRow("empty") << QString() << int(smmNormal);
    QTest::newRow("blank 2") << QStringLiteral(" 2") << int(smmNormal);
    QTest::newRow("02") << QStringLiteral("02") << int(smmNormal);
}

void TestEqInfo::sendMailMode()
{
    QFETCH(QString, item0);
    QFETCH(int, mode);
    QCOMPARE(int(SendMailModeOf(item0)), mode);
}

void TestEqInfo::timeStamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<int>("errorLines");

    const QDateTime zero = ZeroDateTime();
    // Impossible dates and times, wrong lengths and empty text give ZeroDateTime without logging;
    // a non-digit in a fourteen-character text gives it with one error line.
    QTest::newRow("valid") << QStringLiteral("20140321124548")
                           << QDateTime(QDate(2014, 3, 21), QTime(12, 45, 48)) << 0;
    QTest::newRow("leap day") << QStringLiteral("20120229000000")
                              << QDateTime(QDate(2012, 2, 29), QTime(0, 0)) << 0;
    QTest::newRow("30 February") << QStringLiteral("20140230120000") << zero << 0;
    QTest::newRow("hour 24") << QStringLiteral("20140321240000") << zero << 0;
    QTest::newRow("second 60") << QStringLiteral("20140321124560") << zero << 0;
    QTest::newRow("month 13") << QStringLiteral("20141321124548") << zero << 0;
    QTest::newRow("year 0") << QStringLiteral("00000321124548") << zero << 0;
    QTest::newRow("19 chars") << QStringLiteral("2014/03/21 12:45:48") << zero << 0;
    QTest::newRow("13 chars") << QStringLiteral("2014032112454") << zero << 0;
    QTest::newRow("empty") << QString() << zero << 0;
    QTest::newRow("letter last") << QStringLiteral("2014032112454x") << zero << 1;
    QTest::newRow("letter in month") << QStringLiteral("2014O321124548") << zero << 1;
}

void TestEqInfo::timeStamps()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(int, errorLines);
    // Captures the log for this row, so the error count covers only this one parse.
    LogCapture log;
    QCOMPARE(StrToDateTimeEx2(text), expected);
    const QStringList errors = log.errorLines();
    QCOMPARE(errors.size(), errorLines);
    for (const QString &line : errors)
        QVERIFY2(line.contains(QLatin1String("StrToDateTimeEx2:")), qPrintable(line));
}

void TestEqInfo::zeroDateTimePrints()
{
    QCOMPARE(ZeroDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
             QStringLiteral("1899/12/30 00:00:00"));
    // IsZeroDateTime recognises the result of a failed parse, and not that of a valid one.
    QVERIFY(IsZeroDateTime(StrToDateTimeEx2(QStringLiteral("20140230120000"))));
    QVERIFY(!IsZeroDateTime(StrToDateTimeEx2(QStringLiteral("20140321124548"))));
}

void TestEqInfo::shindoText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // Band edges: values up to 0.5 give 0 and each band includes its upper .5 value, so 0.51
    // already gives 1 and 6.51 gives 7. From 4.6 up, the bands split at .0 and .1: 5.0 gives 5弱
    // and 5.1 gives 5強.
    const struct
    {
        float value;
        const char *text;
    } rows[] = {
        {-1.0f, "0"}, {0.5f, "0"},  {0.51f, "1"}, {1.5f, "1"},   {1.6f, "2"},   {2.5f, "2"},
        {2.6f, "3"},  {3.5f, "3"},  {3.6f, "4"},  {4.5f, "4"},   {4.6f, "5弱"}, {5.0f, "5弱"},
        {5.1f, "5強"}, {5.5f, "5強"}, {5.6f, "6弱"}, {6.0f, "6弱"}, {6.1f, "6強"}, {6.5f, "6強"},
        {6.51f, "7"}, {7.0f, "7"},
    };
    for (const auto &row : rows)
        QTest::addRow("%g", double(row.value)) << row.value << QString::fromUtf8(row.text);
}

void TestEqInfo::shindoText()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(ShindoText(value), text);
}

QTEST_MAIN(TestEqInfo)

#include "tst_eqinfo.moc"
