/*
 * Checks TSendMail's account check against a real SMTP server. Each test starts its own
 * SmtpTestServer, gives the sender a plan through SetCheckPlan, and triggers it with CheckNow or
 * lets the check timers run. It then compares the delivery signals (turned into "what account"
 * words by told), the error log and the server's recorded commands, connections and messages. The
 * certificates and CA are made once in initTestCase and shared by every test.
 */
#include "sendmailfixture.h"

#include <QSignalSpy>
#include <QTest>

// The login check against a real server: it logs in and sends nothing, tells what it found,
// and makes way for mail.
class TestAccountCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkLogsInAndSendsNothing_data();
    void checkLogsInAndSendsNothing();
    void mailDuringACheck_data();
    void mailDuringACheck();
    void warmSessionCountsAsAPassedCheck();
    void checksRepeatAtTheInterval();

private:
    // Holds the certificate folder for the whole run; it is removed when the object is destroyed.
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

namespace {

using What = DeliveryEvent::What;

// What the sender told, as "what account" words.
QStringList told(const QSignalSpy &spy)
{
    QStringList words;
    for (const QList<QVariant> &args : spy) {
        const auto event = args[0].value<DeliveryEvent>();
        // Picks a word by the integer value of event.what, so these four words follow the order of
        // What's values.
        const char *what[] = {"sent", "passed", "failed", "gave up"};
        words << QStringLiteral("%1 %2").arg(QLatin1String(what[int(event.what)]), event.account);
    }
    return words;
}

TAccount otherAccount(quint16 port)
{
    // No flags means no authentication and no TLS. The check then only has to connect and greet.
    TAccount account = testAccount(port, "");
    // A different name makes this a separate account, reported as "予備" in the signal words.
    account.Name = QStringLiteral("予備");
    return account;
}

} // namespace

void TestAccountCheck::initTestCase()
{
    // QSignalSpy can store DeliveryEvent arguments in QVariant only after this registration.
    qRegisterMetaType<DeliveryEvent>();
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
}

void TestAccountCheck::checkLogsInAndSendsNothing_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("error");

    const QString pass = QString::fromLatin1(SmtpTestServer::Password);
    QTest::newRow("STARTTLS and login")
        << "auth auto ssl" << QStringList{"--starttls"} << pass
        << QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH PLAIN", "QUIT"} << "passed テスト" << QString();
    // The server's password is changed to "changed" after start, so the fixed test password is
    // refused with 535.
    QTest::newRow("changed password")
        << "auth plain" << QStringList() << "changed"
        << QStringList{"EHLO", "AUTH PLAIN", "QUIT"} << "failed テスト"
        << "TSendMailForm.CheckAccount:テスト: ログインが拒否されました (535 5.7.8 PLAIN refused)";
    // An empty command list marks the down case: the test connects to closedPort and expects the
    // server to record nothing.
    QTest::newRow("server down")
        << "" << QStringList() << pass << QStringList() << "failed テスト"
        << "TSendMailForm.CheckAccount:テスト: 接続できません (Connection refused)";
}

void TestAccountCheck::checkLogsInAndSendsNothing()
{
    QFETCH(QString, flags);
    QFETCH(QStringList, switches);
    QFETCH(QString, password);
    QFETCH(QStringList, commands);
    QFETCH(QString, outcome);
    QFETCH(QString, error);

    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    // Rewrites the password file; the running server uses it from the next login on.
    server.setPassword(password);
    const quint16 port = commands.isEmpty() ? SmtpTestServer::closedPort() : server.port();
    Sender s(FCa);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    // The plan is a callable, so the account is built with the port chosen above.
    s.sender.SetCheckPlan([&] { return QList<TAccount>{testAccount(port, flags)}; }, 0);
    s.sender.CheckNow();

    // Waits for the first delivery signal, which carries the check's outcome.
    QVERIFY(spy.wait(20000));
    QCOMPARE(told(spy), QStringList{outcome});
    QCOMPARE(s.errors(), error.isEmpty() ? QStringList() : QStringList{error});
    // Waits until the check's session has logged its Disconnect. The server-down case has no
    // session and skips this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!s.infoWords().filter(QStringLiteral("Disconnect")).isEmpty() || commands.isEmpty(), 20000);
    // Uses QTRY because the server may write its last events after the client has disconnected.
    QTRY_COMPARE_WITH_TIMEOUT(server.commands(), commands, 20000);
    // Whatever the outcome, a check never hands the server a message.
    QVERIFY(server.messages().isEmpty());
}

void TestAccountCheck::mailDuringACheck_data()
{
    QTest::addColumn<bool>("sameAccount");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QStringList>("events");

    // The mail waits for the check's login and goes on its session.
    QTest::newRow("for the account checked") << true << 1 << QStringList{"passed テスト", "sent テスト"};
    // The check makes way at once and runs again after the mail.
    QTest::newRow("for another account") << false << 3 << QStringList{"sent 予備", "passed テスト"};
}

void TestAccountCheck::mailDuringACheck()
{
    QFETCH(bool, sameAccount);
    QFETCH(int, connections);
    QFETCH(QStringList, events);

    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--delay", "0.3"}));  // the check is still logging in when the mail comes
    Sender s(FCa);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    const TAccount checked = testAccount(server.port(), "auth plain");
    s.sender.SetCheckPlan([&] { return QList<TAccount>{checked}; }, 0);
    s.sender.CheckNow();
    // The mail is queued only once the check has connected, so it arrives while the check is still
    // logging in.
    QTRY_VERIFY_WITH_TIMEOUT(server.connections() == 1, 20000);
    s.queue.push_back(testMail(sameAccount ? checked : otherAccount(server.port())));

    // Waits until both expected events have come, in whatever time the delayed server needs.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), events.size(), 30000);
    QCOMPARE(told(spy), events);
    QCOMPARE(server.messages().size(), 1);
    // For another account there are three connections: the check that made way, the mail's own
    // session, and the check run again afterwards. For the same account the mail uses the check's
    // single connection.
    QTRY_COMPARE_WITH_TIMEOUT(server.connections(), connections, 20000);
}

void TestAccountCheck::warmSessionCountsAsAPassedCheck()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    // Keeps the mail's session open, so the later check finds it warm.
    s.keepSessions(60000);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    const TAccount account = testAccount(server.port(), "auth plain");
    s.queue.push_back(testMail(account));
    // Waits for "sent"; the session stays open because the idle time is 60 s.
    QVERIFY(spy.wait(20000));

    s.sender.SetCheckPlan([&] { return QList<TAccount>{account}; }, 0);
    s.sender.CheckNow();
    // No wait is needed here: the "passed" for the warm session is already in the spy when
    // CheckNow returns.
    QCOMPARE(told(spy), QStringList({"sent テスト", "passed テスト"}));
    // One connection and one AUTH PLAIN show that the check used the mail's login instead of
    // logging in again.
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.commands().count(QStringLiteral("AUTH PLAIN")), 1);
}

void TestAccountCheck::checksRepeatAtTheInterval()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    // Short delays let several check rounds fall well inside the 30 s wait.
    s.settings.firstCheckMs = 50;
    s.settings.checkHourMs = 200;
    s.sender.setSmtpSettings(s.settings);
    QSignalSpy spy(&s.sender, &TSendMail::delivery);
    // The plan holds two accounts, so each round reports テスト and then 予備; the first four events
    // cover two rounds.
    s.sender.SetCheckPlan([&] { return QList<TAccount>{testAccount(server.port(), ""), otherAccount(server.port())}; }, 1);

    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 4, 30000);
    // Only the first four events are compared, because more rounds may run before the comparison.
    QCOMPARE(told(spy).mid(0, 4), QStringList({"passed テスト", "passed 予備", "passed テスト", "passed 予備"}));
    QVERIFY(server.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestAccountCheck)
#include "tst_accountcheck.moc"
