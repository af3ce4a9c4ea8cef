// rumbla-feed --ws against a WebSocket server on 127.0.0.1 that goes away and comes back.
#include "feedfixtures.h"
#include "feedprocess.h"

#include <QFile>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

const QString ForecastLine = QStringLiteral(
    "0,20240302090021,2,0,20240302090031,,20240302090021,千葉県東方沖,350,35.7N 140.8E,4.5,50,1.9,3,14.3,24.5,1,,OK");
const QString WarningLine = QStringLiteral(
    "0,20240101161010,4,0,20240101161022,,20240101161010,能登半島沖,390,37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,2,390391380,OK");
const QString CancelLine = QStringLiteral("3,20240101161010,5,1,20240101161040,,,,,,,,,,,,3,,");

int Count(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

class TestFeedWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void dropsAndComesBack()
    {
        QWebSocketServer server(QStringLiteral("telegrams"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        const QString url = QStringLiteral("ws://127.0.0.1:%1/eew").arg(port);

        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("--ws"), url});
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
        // The server hands its connections over to the caller.
        std::unique_ptr<QWebSocket> client(server.nextPendingConnection());
        QTRY_VERIFY(feed.told(QStringLiteral("connected to ") + url));

        client->sendTextMessage(QString::fromUtf8(FixtureBytes(QStringLiteral("forecast.xml"))));
        client->sendBinaryMessage(FixtureBytes(QStringLiteral("warning-areas.xml")));
        client->sendTextMessage(QStringLiteral("<Report"));
        QTRY_COMPARE(feed.out().size(), 2);
        QCOMPARE(WithoutReadTime(feed.out().at(0)), ForecastLine);
        QCOMPARE(WithoutReadTime(feed.out().at(1)), WarningLine);
        QTRY_VERIFY(feed.told(QStringLiteral("message 3 from ") + url + QStringLiteral(": not XML: ")));

        // The server goes away; the first try finds nobody, so the pause grows.
        server.close();
        client->close();
        QTRY_VERIFY(feed.told(url + QStringLiteral(" lost")));
        QVERIFY(feed.told(QStringLiteral("trying again in 1 s")));
        QTRY_VERIFY_WITH_TIMEOUT(feed.told(QStringLiteral("not reached")), 10000);
        QVERIFY(feed.told(QStringLiteral("trying again in 2 s")));

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 15000);
        client.reset(server.nextPendingConnection());
        QTRY_COMPARE(Count(feed.err(), QStringLiteral("connected to ")), 2);
        client->sendTextMessage(QString::fromUtf8(FixtureBytes(QStringLiteral("cancel.xml"))));
        QTRY_COMPARE(feed.out().size(), 3);
        QCOMPARE(WithoutReadTime(feed.out().at(2)), CancelLine);

        // A connection that stood starts the pause at 1 s again.
        const int ones = Count(feed.err(), QStringLiteral("trying again in 1 s"));
        client->close();
        QTRY_COMPARE(Count(feed.err(), QStringLiteral("trying again in 1 s")), ones + 1);
        QCOMPARE(feed.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestFeedWebSocket)
#include "tst_feedws.moc"
