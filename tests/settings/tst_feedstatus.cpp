// The feeder's status file read into the page's rows.
#include "settings/feedstatus.h"
#include "settingsfile/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed now keeps the retry seconds and the day check the same on every run.
const QDateTime Now(QDate(2026, 12, 16), QTime(10, 0, 0));

// Sources ticked by letter: d DM-D.S.S., w Wolfx, p P2P地震情報.
TFeedSettings ticked(const QString &letters)
{
    // Each of the three flags is set from whether its letter appears anywhere, so the order of
    // letters does not matter.
    TFeedSettings feed;
    feed.DMData = letters.contains(QLatin1Char('d'));
    feed.Wolfx = letters.contains(QLatin1Char('w'));
    feed.P2PQuake = letters.contains(QLatin1Char('p'));
    return feed;
}

QString file(const QString &sources)
{
    // Wraps the source entries in a version 1 object, the shape the feeder writes.
    return QStringLiteral(R"({"version":1,"sources":{%1}})").arg(sources);
}

} // namespace

class FeedStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
};

void FeedStatusTest::rows_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("sources");
    // expected lists one row per ticked source, in the page's order DM-D.S.S., Wolfx, P2P地震情報,
    // whatever order the file or the letters use.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("connecting") << true << file(R"("wolfx":{"state":"connecting","since":"2026-12-16T09:59:58.000",)"
                                                R"("lastFrame":null,"day":"2026-12-16","forwardedToday":0})")
                                << "w" << QStringList{"Wolfx: 接続中、本日 0 件"};
    // Times show as hours, minutes and seconds with the milliseconds dropped: 08:15:00.250 becomes
    // 08:15:00.
    QTest::newRow("connected") << true
                               << file(R"("dmdata":{"state":"connected","since":"2026-12-16T08:15:00.250",)"
                                       R"("lastFrame":"2026-12-16T09:59:30.900","day":"2026-12-16","forwardedToday":3})")
                               << "d" << QStringList{"DM-D.S.S.: 接続済み (08:15:00 から)、最終受信 09:59:30、本日 3 件"};
    // retryAt lies 12.3 seconds after Now, and the wait is rounded up to 13 seconds.
    QTest::newRow("waiting, part of a second counts") << true
        << file(R"("p2pquake":{"state":"waiting","retryAt":"2026-12-16T10:00:12.300","reason":"lost: closed",)"
                R"("lastFrame":"2026-12-16T09:58:00.000","day":"2026-12-16","forwardedToday":1})")
        << "p" << QStringList{"P2P地震情報: 再接続待ち (13 秒)、最終受信 09:58:00、本日 1 件"};
    // A retry time already past shows 0 seconds, not a negative count.
    QTest::newRow("waiting, pause over") << true
        << file(R"("wolfx":{"state":"waiting","retryAt":"2026-12-16T09:59:00.000"})")
        << "w" << QStringList{"Wolfx: 再接続待ち (0 秒)、本日 0 件"};
    QTest::newRow("stopped with reason") << true
        << file(R"("dmdata":{"state":"stopped","reason":"key refused: 401","day":"2026-12-16","forwardedToday":0})")
        << "d" << QStringList{"DM-D.S.S.: 停止 (key refused: 401)、本日 0 件"};
    QTest::newRow("stopped without reason") << true << file(R"("dmdata":{"state":"stopped","reason":null})")
                                            << "d" << QStringList{"DM-D.S.S.: 停止、本日 0 件"};
    // The day differs from Now's, so the count of 7 is shown as 0.
    QTest::newRow("yesterday's count") << true
        << file(R"("wolfx":{"state":"connected","since":"2026-12-15T23:00:00.000","day":"2026-12-15","forwardedToday":7})")
        << "w" << QStringList{"Wolfx: 接続済み (23:00:00 から)、本日 0 件"};
    // Missing fields give no since or last-received part and a count of 0; an unknown state gets
    // its own text.
    QTest::newRow("unknown state") << true << file(R"("wolfx":{"state":"sleeping"})") << "w"
                                   << QStringList{"Wolfx: 状態不明、本日 0 件"};
    QTest::newRow("only ticked, in page order") << true
        << file(R"("wolfx":{"state":"connecting"},"dmdata":{"state":"connecting"},"p2pquake":{"state":"connecting"})")
        << "pd" << QStringList{"DM-D.S.S.: 接続中、本日 0 件", "P2P地震情報: 接続中、本日 0 件"};
    // A ticked source the file lacks is shown as not connected; with nothing ticked there are no
    // rows.
    QTest::newRow("ticked but absent") << true << file(R"("wolfx":{"state":"connecting"})") << "wp"
                                       << QStringList{"Wolfx: 接続中、本日 0 件", "P2P地震情報: 未接続"};
    QTest::newRow("nothing ticked") << true << file(R"("wolfx":{"state":"connecting"})") << "" << QStringList{};
    // A missing file makes every ticked source not connected, while a broken, empty or
    // array-sourced file gives each the unreadable-file text.
    QTest::newRow("missing file") << false << QString() << "dw" << QStringList{"DM-D.S.S.: 未接続", "Wolfx: 未接続"};
    QTest::newRow("broken file") << true << R"({"version":1,"sources":{"wolfx":{"state":)" << "w"
                                 << QStringList{"Wolfx: 状態ファイルを読めません"};
    QTest::newRow("empty file") << true << QString() << "p" << QStringList{"P2P地震情報: 状態ファイルを読めません"};
    QTest::newRow("no sources object") << true << R"({"version":1,"sources":[]})" << "p"
                                       << QStringList{"P2P地震情報: 状態ファイルを読めません"};
}

void FeedStatusTest::rows()
{
    QFETCH(bool, present);
    QFETCH(QString, json);
    QFETCH(QString, sources);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rumbla-feed.status.json"));
    // The file is written only for rows that have it, each row in its own temporary directory.
    if (present) {
        QFile status(path);
        QVERIFY(status.open(QIODevice::WriteOnly));
        QVERIFY(status.write(json.toUtf8()) == json.toUtf8().size());
    }
    QCOMPARE(FeedStatusRows(path, ticked(sources), Now), expected);
}

QTEST_MAIN(FeedStatusTest)
#include "tst_feedstatus.moc"
