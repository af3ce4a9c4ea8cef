#include "sendmailfixture.h"

#include <QTest>

// Round trips of a mail on a session that is up already, counted as flights through a proxy:
// without CHUNKING, PIPELINING sends the envelope and DATA in one flight, the message in another.
class TestFlights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mailOnAnOpenSession_data();
    void mailOnAnOpenSession();

private:
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

void TestFlights::initTestCase()
{
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
}

void TestFlights::mailOnAnOpenSession_data()
{
    QTest::addColumn<bool>("preOpened");
    QTest::newRow("warm after a mail") << false;
    QTest::newRow("opened ahead of the mail") << true;
}

void TestFlights::mailOnAnOpenSession()
{
    QFETCH(bool, preOpened);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--starttls", "--pipelining"}));
    FlightProxy proxy(server.port());
    Sender s(FCa);
    s.keepSessions(60000);
    const FlightProxy::Flights flights = flightsOnOpenSession(s, proxy, testAccount(proxy.port(), "auth plain ssl"),
                                                              preOpened, {QStringLiteral("taro@example.test")});
    QCOMPARE(flights.client, 2);
    QCOMPARE(flights.server, 2);
    QCOMPARE(server.connections(), 1);
}

QTEST_MAIN(TestFlights)
#include "tst_flights.moc"
