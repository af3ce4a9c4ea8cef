// rumbla-feed --ws against a WebSocket server on 127.0.0.1 that goes away and comes back;
// the pause before each new try grows.
#include "feedfixtures.h"
#include "feedprocess.h"

#include <QFile>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

// Each expected line has its sixth field empty. WithoutReadTime clears the read time, which comes
// from the clock at run time.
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

// The pauses the feeder told, in seconds.
QList<double> Pauses(const QStringList &lines)
{
    // Each pause is the first word after "; waiting " in a stderr line.
    QList<double> pauses;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("; waiting ")))
            pauses.append(line.section(QStringLiteral("; waiting "), 1).section(QLatin1Char(' '), 0, 0).toDouble());
    return pauses;
}

} // namespace

class TestFeedWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void dropsAndComesBack()
    {
        QWebSocketServer server(QStringLiteral("telegrams"), QWebSocketServer::NonSecureMode);
        // Listening without a port takes a free one; it is reused when the server comes back.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        const QString url = QStringLiteral("ws://127.0.0.1:%1/eew").arg(port);

        FeedProcess feed;
        // FeedPlaceArguments comes first, then printing to stdout, then the WebSocket address.
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("--ws"), url});
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
        // The server hands its connections over to the caller.
        std::unique_ptr<QWebSocket> client(server.nextPendingConnection());
        QTRY_VERIFY(feed.told(QStringLiteral("ws: connected to ") + url));

        client->sendTextMessage(QString::fromUtf8(FixtureBytes(QStringLiteral("forecast.xml"))));
        client->sendBinaryMessage(FixtureBytes(QStringLiteral("warning-areas.xml")));
        // The third message is only "<Report". It gives no line on stdout, only a "ws:not XML: "
        // note on stderr.
        client->sendTextMessage(QStringLiteral("<Report"));
        // The two valid telegrams arrive once as text and once as binary, and both give a line.
        QTRY_COMPARE(feed.out().size(), 2);
        QCOMPARE(WithoutReadTime(feed.out().at(0)), ForecastLine);
        QCOMPARE(WithoutReadTime(feed.out().at(1)), WarningLine);
        QTRY_VERIFY(feed.told(QStringLiteral("ws:not XML: ")));

        // The server goes away; the first try finds nobody, so the pause grows.
        server.close();
        client->close();
        QTRY_VERIFY(feed.told(QStringLiteral("ws: lost: ")));
        QTRY_VERIFY_WITH_TIMEOUT(feed.told(QStringLiteral("ws: not reached: ")), 10000);
        const QList<double> pauses = Pauses(feed.err());
        // Exactly two pauses appear: about 1 s after the loss and about 2 s after the failed try,
        // each within 20%.
        QCOMPARE(pauses.size(), 2);
        QVERIFY2(pauses.at(0) >= 0.8 && pauses.at(0) <= 1.2, qPrintable(feed.err().join(QLatin1Char('\n'))));
        QVERIFY2(pauses.at(1) >= 1.6 && pauses.at(1) <= 2.4, qPrintable(feed.err().join(QLatin1Char('\n'))));

        // Listening again on the same port lets the feeder's retry to the same URL reach the
        // server.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 15000);
        client.reset(server.nextPendingConnection());
        // Counting "connected to " in all of stderr confirms a second connection, not the first
        // one seen twice.
        QTRY_COMPARE(Count(feed.err(), QStringLiteral("connected to ")), 2);
        client->sendTextMessage(QString::fromUtf8(FixtureBytes(QStringLiteral("cancel.xml"))));
        QTRY_COMPARE(feed.out().size(), 3);
        QCOMPARE(WithoutReadTime(feed.out().at(2)), CancelLine);

        // A connection that stood less than a minute does not start the series again.
        client->close();
        QTRY_COMPARE(Pauses(feed.err()).size(), 3);
        // The series goes on from 2 s instead of starting at 1 s again. Here 3.2 is 4 s less 20%.
        QVERIFY(Pauses(feed.err()).at(2) >= 3.2);
        // The feeder is still running after losing the connection twice.
        QCOMPARE(feed.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestFeedWebSocket)
#include "tst_feedws.moc"
