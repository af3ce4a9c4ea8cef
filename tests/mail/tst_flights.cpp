#include "flightproxy.h"
#include "sendmailfixture.h"

#include <QSignalSpy>
#include <QTest>

// Round trips of a mail on a session that is up already, counted as flights through a proxy:
// with PIPELINING the envelope and DATA go in one flight, the message in another.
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
    qRegisterMetaType<DeliveryEvent>();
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
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    const TAccount account = testAccount(proxy.port(), "auth plain ssl");
    if (preOpened)
        s.sender.PreOpen(account);
    else
        s.queue.push_back(testMail(account, QStringLiteral("opens the session")));
    QVERIFY(spy.wait(20000));

    const FlightProxy::Flights before = proxy.flights();
    s.queue.push_back(testMail(account, QStringLiteral("on the open session")));
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.last().first().value<DeliveryEvent>().what, DeliveryEvent::What::Sent);
    const FlightProxy::Flights after = proxy.flights();
    QCOMPARE(after.client - before.client, 2);
    QCOMPARE(after.server - before.server, 2);
    QCOMPARE(server.connections(), 1);
}

QTEST_MAIN(TestFlights)
#include "tst_flights.moc"
