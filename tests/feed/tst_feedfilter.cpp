// One report, one line across the JMA telegrams, Wolfx and P2P地震情報: a series of
// messages of one earthquake against what becomes of each.
#include "feedfixtures.h"
#include "feed/telegramfeed.h"

#include <QTest>

namespace {

// One message of a series: its format, its raw bytes, and the outcome take must give for it at
// this point in the series.
struct Step
{
    TelegramFormat Format;
    QByteArray Bytes;
    FeedOutcome::Kind Expected;
};

// The serial element the fixtures carry; XmlWithSerial replaces each occurrence to produce the
// same telegram under another serial.
const QByteArray SerialFour = "<Serial>4</Serial>";

QByteArray XmlWithSerial(const char *fixture, int serial)
{
    return FixtureBytes(QString::fromLatin1(fixture)).replace(SerialFour, "<Serial>" + QByteArray::number(serial) + "</Serial>");
}

// The JMA telegrams of earthquake 20240101161010: VXSE43, VXSE44, VXSE45.
Step XmlWarning(int serial, FeedOutcome::Kind expected)
{
    return {TelegramFormat::JmaXml, XmlWithSerial("warning-areas.xml", serial), expected};
}

Step XmlForecast(int serial, FeedOutcome::Kind expected)
{
    return {TelegramFormat::JmaXml, XmlWithSerial("same-serial-forecast.xml", serial), expected};
}

Step XmlGroundMotion(int serial, FeedOutcome::Kind expected)
{
    return {TelegramFormat::JmaXml, XmlWithSerial("same-serial-ground-motion.xml", serial), expected};
}

// cancel.xml cancels warning 5.
Step XmlCancel(FeedOutcome::Kind expected)
{
    return {TelegramFormat::JmaXml, FixtureBytes(QStringLiteral("cancel.xml")), expected};
}

// The serial is inserted as a number. With warn set, the title and isWarn become those of a
// warning, which the rows below still count as a forecast update.
Step Wolfx(int serial, FeedOutcome::Kind expected, bool warn = false)
{
    QJsonObject message = WolfxReport();
    message.insert(QStringLiteral("Serial"), serial);
    if (warn) {
        message.insert(QStringLiteral("Title"), QStringLiteral("緊急地震速報（警報）"));
        message.insert(QStringLiteral("isWarn"), true);
    }
    return {TelegramFormat::Wolfx, JsonBytes(message), expected};
}

// The serial goes in as text under issue.serial. A cancel sets cancelled and nulls earthquake and
// areas, the shape of a cancel message.
Step P2P(int serial, FeedOutcome::Kind expected, bool cancel = false)
{
    QJsonObject message = Changed(P2PReport(), QStringLiteral("issue.serial"), QString::number(serial));
    if (cancel) {
        message.insert(QStringLiteral("cancelled"), true);
        message.insert(QStringLiteral("earthquake"), QJsonValue::Null);
        message.insert(QStringLiteral("areas"), QJsonValue::Null);
    }
    return {TelegramFormat::P2PQuake, JsonBytes(message), expected};
}

} // namespace

// Registers QList<Step> so it can be used as a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class TestFeedFilter : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a series fed in order to one TelegramFeed. dropReason is checked only when the
    // last step is dropped, so an empty value is fine for the other rows.
    void series_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("dropReason");  // of the last step, when it is dropped
        const auto F = FeedOutcome::Forward;
        const auto R = FeedOutcome::Repeat;
        const auto D = FeedOutcome::Dropped;
        QTest::newRow("VXSE44 and Wolfx bring one forecast update") << QList<Step>{XmlForecast(4, F), Wolfx(4, R)} << "";
        QTest::newRow("Wolfx first, then VXSE44 and VXSE45")
            << QList<Step>{Wolfx(4, F), XmlForecast(4, R), XmlGroundMotion(4, R)} << "";
        QTest::newRow("VXSE43 and P2P bring one warning") << QList<Step>{P2P(4, F), XmlWarning(4, R)} << "";
        QTest::newRow("a warning, then its forecast update") << QList<Step>{XmlWarning(4, F), XmlForecast(4, F)} << "";
        QTest::newRow("a forecast update, then its warning") << QList<Step>{XmlForecast(4, F), XmlWarning(4, F)} << "";
        QTest::newRow("a Wolfx warning is a forecast update")
            << QList<Step>{XmlWarning(4, F), Wolfx(4, F, true), XmlForecast(4, R), P2P(4, R)} << "";
        // Warnings and forecasts keep separate serial counts: warning 2 is forwarded even though
        // forecast 17 came before it.
        QTest::newRow("warning 2 after forecast 17") << QList<Step>{XmlForecast(17, F), XmlWarning(2, F)} << "";
        QTest::newRow("an older forecast late") << QList<Step>{XmlForecast(5, F), Wolfx(4, D)}
                                                << "forecast 4 came after forecast 5 of this earthquake";
        // The P2P report counts as warning 3, so warning 2 is dropped even with forecast 7
        // arriving in between.
        QTest::newRow("an older warning late") << QList<Step>{P2P(3, F), XmlForecast(7, F), XmlWarning(2, D)}
                                               << "warning 2 came after warning 3 of this earthquake";
        // Serial 9 after 10 is dropped, which shows serials are compared as numbers; compared as
        // text, "9" would sort after "10".
        QTest::newRow("serials compare as numbers") << QList<Step>{XmlForecast(10, F), XmlGroundMotion(9, D), Wolfx(10, R)}
                                                    << "";
        // Wolfx 4 after forecast 5 is a Repeat, not Dropped: a match with a report already seen is
        // found before the order check can drop it.
        QTest::newRow("a late repeat is a repeat") << QList<Step>{XmlForecast(4, F), XmlForecast(5, F), Wolfx(4, R)} << "";
        QTest::newRow("a cancel after the report of its serial")
            << QList<Step>{XmlWarning(5, F), XmlCancel(F), P2P(5, R, true)} << "";
        // The JMA cancel after a P2P cancel of the same warning is a Repeat, so the feed sees the
        // two sources' cancels as one report.
        QTest::newRow("a cancel from P2P, then from JMA") << QList<Step>{P2P(5, F), P2P(5, F, true), XmlCancel(R)} << "";
    }

    void series()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, dropReason);
        // A single feed and a single received time serve the whole series, so earlier steps decide
        // the outcome of later ones.
        TelegramFeed feed(FeedPlace{35.68, 139.77});
        const QDateTime received = QDateTime::fromString(QStringLiteral("2025-01-02T12:04:05+09:00"), Qt::ISODate);
        FeedOutcome outcome;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            outcome = feed.take(steps[i].Format, steps[i].Bytes, received);
            // The failure text gives the 1-based step number, the outcome kind as a number, and
            // the error.
            QVERIFY2(outcome.What == steps[i].Expected,
                     qPrintable(QStringLiteral("step %1: %2 %3").arg(i + 1).arg(outcome.What).arg(outcome.Error)));
        }
        if (outcome.What == FeedOutcome::Dropped)
            QCOMPARE(outcome.Error, dropReason);
    }

    // Each earthquake counts its own reports.
    void earthquakesApart()
    {
        TelegramFeed feed(FeedPlace{35.68, 139.77});
        const QDateTime received = QDateTime::currentDateTime();
        // Serial 9 of the fixture's earthquake does not stop serial 2 from being forwarded. Serial
        // 1 after serial 2 is dropped, so the order check applies within the second earthquake.
        QCOMPARE(feed.take(TelegramFormat::JmaXml, XmlWithSerial("same-serial-forecast.xml", 9), received).What, FeedOutcome::Forward);
        QCOMPARE(feed.take(TelegramFormat::JmaXml, ForecastNumber(2), received).What, FeedOutcome::Forward);
        QCOMPARE(feed.take(TelegramFormat::JmaXml, ForecastNumber(1), received).What, FeedOutcome::Dropped);
    }
};

// No application object is created; every test calls take directly.
QTEST_APPLESS_MAIN(TestFeedFilter)
#include "tst_feedfilter.moc"
