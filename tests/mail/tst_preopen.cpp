#include "sendmailfixture.h"

#include <QSignalSpy>
#include <QTest>

// The session opened on an earthquake's first report, ahead of its first mail: the mail
// goes out on it, a dead one is replaced, and none is opened where it would be wasted.
class TestPreOpen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstMailGoesOnTheOpenedSession_data();
    void firstMailGoesOnTheOpenedSession();
    void deadOpenedSessionIsReplaced();
    void noSessionWhereItWouldBeWasted_data();
    void noSessionWhereItWouldBeWasted();

private:
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

void TestPreOpen::initTestCase()
{
    qRegisterMetaType<DeliveryEvent>();
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
}

void TestPreOpen::firstMailGoesOnTheOpenedSession_data()
{
    QTest::addColumn<bool>("whileLoggingIn");
    QTest::newRow("mail while the session logs in") << true;
    QTest::newRow("mail once it has logged in") << false;
}

void TestPreOpen::firstMailGoesOnTheOpenedSession()
{
    QFETCH(bool, whileLoggingIn);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--starttls", "--pipelining", "--delay", whileLoggingIn ? "0.2" : "0"}));
    Sender s(FCa);
    s.keepSessions(60000);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    const TAccount account = testAccount(server.port(), "auth plain ssl");

    s.sender.PreOpen(account);
    if (whileLoggingIn)
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 1, 20000);
    else
        QVERIFY(spy.wait(20000));
    s.queue.push_back(testMail(account, QStringLiteral("first mailed report")));

    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 20000);
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.commands().count(QStringLiteral("AUTH PLAIN")), 1);
    QCOMPARE(server.commands().count(QStringLiteral("QUIT")), 0);  // kept for the series' next mail
    QCOMPARE(s.infoWords().first(), QStringLiteral("Opening Session"));
    QVERIFY(s.infoWords().contains(QStringLiteral("Sending Completed")));
    QCOMPARE(s.errors(), QStringList());
}

void TestPreOpen::deadOpenedSessionIsReplaced()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--pipelining", "--drop-on", "MAIL", "1"}));  // dies when the mail comes
    Sender s(FCa);
    s.keepSessions(60000, 1000);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    const TAccount account = testAccount(server.port(), "auth plain");
    s.sender.PreOpen(account);
    QVERIFY(spy.wait(20000));

    s.queue.push_back(testMail(account, QStringLiteral("first mailed report")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 30000);
    QCOMPARE(spy.at(1).at(0).value<DeliveryEvent>().what, DeliveryEvent::What::Sent);
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages().first()["conn"].toInt(), 2);
    QCOMPARE(server.connections(), 2);
    QCOMPARE(s.errors(), QStringList());
}

void TestPreOpen::noSessionWhereItWouldBeWasted_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("connections");
    // Nothing is sent while the simulation writes its mails to the log page.
    QTest::newRow("mails go to the log page") << "log" << 0;
    // A warm session of the account is ready already.
    QTest::newRow("warm session") << "mail" << 1;
    // A refused login is not tried again for every small earthquake.
    QTest::newRow("login refused before") << "refused" << 1;
    // Its mails are refused before they connect.
    QTest::newRow("no valid sender address") << "no sender" << 0;
}

void TestPreOpen::noSessionWhereItWouldBeWasted()
{
    QFETCH(QString, before);
    QFETCH(int, connections);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    s.keepSessions(60000);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    TAccount account = testAccount(server.port(), "auth plain");
    if (before == QLatin1String("no sender")) {
        account.FromAddress.clear();
    } else if (before == QLatin1String("log")) {
        s.sender.SetLogInsteadOfSend(true);
    } else if (before == QLatin1String("mail")) {
        s.queue.push_back(testMail(account));
        QVERIFY(spy.wait(20000));
    } else {
        server.setPassword(QStringLiteral("changed"));
        s.sender.PreOpen(account);
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.first().first().value<DeliveryEvent>().what, DeliveryEvent::What::CheckFailed);
        QVERIFY(s.waitForDisconnects(1));
    }
    const int opened = int(s.infoWords().count(QStringLiteral("Opening Session")));

    s.sender.PreOpen(account);  // decided at once: a session opened would say so now
    QCOMPARE(s.infoWords().count(QStringLiteral("Opening Session")), opened);
    QCOMPARE(server.connections(), connections);
}

QTEST_MAIN(TestPreOpen)
#include "tst_preopen.moc"
