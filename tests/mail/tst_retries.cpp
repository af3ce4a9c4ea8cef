/*
 * Runs mails that fail for now against a real test SMTP server and checks how the sender tries
 * them again. Each test starts an SmtpTestServer with switches that make it busy, drop the line or
 * refuse, queues a report mail with a Deadline, and lets the Sender fixture's TSendMail take it
 * from the queue by itself. The checks then set the server's stored messages and connection count
 * against the sender's info lines ("Start Sending", "Retry n after …") and error lines.
 * fallbackAccounts adds a second server, which stands for the fallback accounts that are tried
 * when the shown account cannot deliver.
 */
#include "sendmailfixture.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

// Mails that fail for now are tried again until their deadline, against a real server.
class TestRetries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void triedAgainUntilTaken_data();
    void triedAgainUntilTaken();
    void givenUpAtTheDeadline_data();
    void givenUpAtTheDeadline();
    void newerMailIsNotHeldBehind();
    void mailsOfOneAccountWaitTogether();
    void programEndTriesAWaitingMailAtOnce();
    void fallbackAccounts_data();
    void fallbackAccounts();

private:
    // Holds the generated test certificates for the whole run, so that each server started in a
    // test can load them from this path.
    QTemporaryDir FCerts;
    // The CA list read from FCerts, passed to every Sender built in these tests.
    QList<QSslCertificate> FCa;
};

namespace {

// The error line written when a mail is given up. QStringList::filter with a QString matches
// substrings, so filtering errors() by it separates the final give-up line from the lines of the
// single failed attempts.
const QString GaveUp = QStringLiteral("TSendMailForm.SendMail:gave up after ");

// A test mail on an account without flags whose Deadline runs out retryFor from now. As
// givenUpAtTheDeadline shows, only a mail with a Deadline is retried; a plain test mail is tried
// once.
std::unique_ptr<TMailContent> reportMail(quint16 port, std::chrono::milliseconds retryFor,
                                         const QString &subject = QStringLiteral("Test"))
{
    auto mail = testMail(testAccount(port, ""), subject);
    mail->Deadline = QDeadlineTimer(retryFor);
    return mail;
}

// The info lines that announce a retry, such as "Retry 1 after 421 4.3.2 Service busy, try later",
// one for each attempt after the first.
QStringList retryLines(const Sender &s)
{
    return s.infoWords().filter(QRegularExpression(QStringLiteral("^Retry ")));
}

} // namespace

void TestRetries::initTestCase()
{
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
}

void TestRetries::triedAgainUntilTaken_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("retries");  // the Retry lines
    QTest::addColumn<int>("copies");           // messages the server stored

    const QString busy = QStringLiteral("421 4.3.2 Service busy, try later");
    // The text a retry line shows when the server drops the connection, whatever command it
    // dropped on.
    const QString reset = QStringLiteral("Retry 1 after The remote host closed the connection");
    QTest::newRow("busy twice") << QStringList{"--busy", "2"}
                                << QStringList{"Retry 1 after " + busy, "Retry 2 after " + busy} << 1;
    // Dropped after RCPT, before any data was sent, so the retry stores the only copy.
    QTest::newRow("reset after RCPT") << QStringList{"--drop-on", "RCPT", "1"}
                                      << QStringList{reset} << 1;
    // The server may have taken it: a duplicate beats a lost warning, and says it is one.
    QTest::newRow("reset after the final dot") << QStringList{"--drop-on", "DOT", "1"}
                                               << QStringList{reset} << 2;
    // Dropped at MAIL FROM, the same case: one retry and one stored copy.
    QTest::newRow("reset after MAIL FROM") << QStringList{"--drop-on", "MAIL", "1"}
                                               << QStringList{reset} << 1;
}

// In every row the server fails one or two attempts and then takes the mail, so the test waits for
// "Sending Completed" instead of for a disconnect count.
void TestRetries::triedAgainUntilTaken()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, retries);
    QFETCH(int, copies);

    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    s.queue.push_back(reportMail(server.port(), std::chrono::seconds(60)));

    QTRY_VERIFY_WITH_TIMEOUT(s.infoWords().contains(QStringLiteral("Sending Completed")), 20000);
    QCOMPARE(retryLines(s), retries);
    // Each failed attempt leaves exactly one error line and no give-up line follows, so the number
    // of errors equals the number of retries.
    QCOMPARE(s.errors().size(), retries.size());  // one line for each failed attempt, none gave up
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), copies);
    // The copies must carry the same Message-ID and Date, so a stored duplicate can be recognised
    // as a resend of one message and not as a new report.
    for (const QJsonObject &copy : messages) {
        QCOMPARE(copy["message_id"], messages[0]["message_id"]);
        QCOMPARE(copy["date"], messages[0]["date"]);
    }
    // One connection per attempt; for example "busy twice" makes 2 retries, so 3 connections.
    QCOMPARE(server.connections(), retries.size() + 1);
}

void TestRetries::givenUpAtTheDeadline_data()
{
    QTest::addColumn<int>("retryMs");  // -1: a test mail, which has no deadline
    QTest::addColumn<bool>("retried");

    QTest::newRow("a report, retried for 3.5 s") << 3500 << true;
    QTest::newRow("retries off") << 0 << false;
    QTest::newRow("a test mail is tried once") << -1 << false;
}

// The mail goes to a closed port, so every attempt fails at connect and only the deadline ends the
// retries.
void TestRetries::givenUpAtTheDeadline()
{
    QFETCH(int, retryMs);
    QFETCH(bool, retried);

    Sender s(FCa);
    auto mail = testMail(testAccount(SmtpTestServer::closedPort(), ""));
    if (retryMs >= 0)
        mail->Deadline = QDeadlineTimer(retryMs);
    QElapsedTimer clock;
    clock.start();
    s.queue.push_back(std::move(mail));

    // For a mail with a deadline the test also waits for the give-up line, so the checks run on
    // the final outcome and not in a moment when the sender is idle between attempts.
    QTRY_VERIFY_WITH_TIMEOUT(!s.sender.Busy() && s.queue.empty()
                                 && (retryMs < 0 || !s.errors().filter(GaveUp).isEmpty()),
                             20000);
    // Each attempt begins with one "Start Sending" line, so counting those lines gives the number
    // of attempts.
    const int attempts = int(s.infoWords().count(QStringLiteral("Start Sending")));
    QCOMPARE(attempts > 1, retried);
    QCOMPARE(retryLines(s).size(), attempts - 1);
    // Every attempt's error, then one line for the mail given up.
    const QStringList gaveUp = s.errors().filter(GaveUp);
    QCOMPARE(gaveUp.size(), int(retryMs >= 0));
    // For the 3.5 s row: 3 attempt errors plus 1 give-up line gives 4. For the test mail: 1
    // attempt error plus 0 gives 1.
    QCOMPARE(s.errors().size(), attempts + gaveUp.size());
    if (retryMs >= 0) {
        // The give-up line names the number of attempts, for example "…gave up after 3 attempts: "
        // followed by the last error.
        QVERIFY2(gaveUp[0].startsWith(GaveUp + QString::number(attempts) + " attempts: "), qPrintable(gaveUp[0]));
        QVERIFY(clock.elapsed() >= retryMs);
    }
    if (retried) {
        // Paused 1, 2 s: no attempt after the deadline, and the mail given up there, not at the next pause.
        QCOMPARE(attempts, 3);
        // The attempts fall at about 0, 1 and 3 s; the next pause would run past 3.5 s, so the
        // mail must be given up between 3500 and 4500 ms.
        QVERIFY2(clock.elapsed() < retryMs + 1000, qPrintable(QString::number(clock.elapsed())));
    }
}

// A mail waiting for its retry holds back neither another account's mail nor a later one.
void TestRetries::newerMailIsNotHeldBehind()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    // The first mail fails at once and then waits 60 s for its deadline; the test waits for its
    // first error so that it is already in its pause.
    s.queue.push_back(reportMail(SmtpTestServer::closedPort(), std::chrono::seconds(60), QStringLiteral("first")));
    QTRY_COMPARE(s.errors().size(), 1);
    s.queue.push_back(reportMail(server.port(), std::chrono::seconds(60), QStringLiteral("second")));

    // The second mail must arrive within 5 s, long before the first one's deadline. Its subject
    // proves that the mail stored is the newer one.
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), qsizetype(1), 5000);
    QCOMPARE(server.messages()[0]["subject"].toString(), QStringLiteral("second"));
    QVERIFY(s.errors().filter(GaveUp).isEmpty());
}

// During an outage an account's mails wait together and go on one attempt, one login.
void TestRetries::mailsOfOneAccountWaitTogether()
{
    SmtpTestServer server(FCerts.path());
    // The server refuses only the first attempt as busy.
    QVERIFY(server.start({"--busy", "1"}));
    Sender s(FCa);
    s.keepSessions(60000);
    for (const char *subject : {"one", "two", "three"})
        s.queue.push_back(reportMail(server.port(), std::chrono::seconds(60), QString::fromLatin1(subject)));

    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), qsizetype(3), 20000);
    QStringList subjects;
    for (const QJsonObject &message : server.messages())
        subjects << message["subject"].toString();
    QCOMPARE(subjects, (QStringList{"one", "two", "three"}));
    // One busy connection and then a second one that carries all three mails, which are kept in
    // queue order on one session.
    QCOMPARE(server.connections(), 2);
    // One failed attempt for the whole account, not one error for each waiting mail.
    QCOMPARE(s.errors().size(), 1);
}

// Two failures make a 2 s pause; the end does not sit it out.
void TestRetries::programEndTriesAWaitingMailAtOnce()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--busy", "2"}));
    Sender s(FCa);
    s.queue.push_back(reportMail(server.port(), std::chrono::seconds(60)));
    // After two busy refusals the mail waits out a pause; the sender is idle but the mail is not
    // yet delivered.
    QTRY_COMPARE_WITH_TIMEOUT(s.errors().size(), 2, 10000);
    QTRY_VERIFY(!s.sender.Busy());

    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    QElapsedTimer clock;
    clock.start();
    s.sender.Shutdown(10000);
    QVERIFY(finished.wait(10000));
    // Shutdown must not sit out the pause. The attempt made at once finds the server past its two
    // busy replies, so the mail is stored within 1.5 s.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.messages().size(), qsizetype(1));
    QCOMPARE(retryLines(s).size(), 2);
}

void TestRetries::fallbackAccounts_data()
{
    QTest::addColumn<QStringList>("shown");   // the shown account's server; "down" for none
    QTest::addColumn<QString>("flags");       // the shown account's flags
    QTest::addColumn<int>("deadline");        // ms the mail is retried
    QTest::addColumn<int>("fallbackAt");      // ms until transient failures turn to the fallbacks
    QTest::addColumn<bool>("backupUp");       // the fallback's server takes mail
    QTest::addColumn<int>("shownAttempts");   // connections the shown account's server saw
    QTest::addColumn<bool>("delivered");

    QTest::newRow("login refused for good") << QStringList{"--refuse", "ALL"} << "auth login" << 3500 << 60000 << true
                                            << 1 << true;
    QTest::newRow("certificate refused: no retry on it")
        << QStringList{"--starttls", "--cert", "unknownca"} << "ssl" << 3500 << 60000 << true << 1 << true;
    // The shown server stays busy; transient failures keep going to the shown account until
    // FallbackAt has passed, and the row expects 3 connections there before the backup delivers.
    QTest::newRow("busy past half the deadline") << QStringList{"--busy", "100"} << "" << 3500 << 1500 << true << 3 << true;
    // With a zero deadline and fallback time, each account is tried exactly once.
    QTest::newRow("retries off: each account once") << QStringList{"--busy", "100"} << "" << 0 << 0 << true << 1
                                                    << true;
    // The backup points to a closed port, so every account fails and the mail is given up once
    // when its 3.5 s deadline runs out.
    QTest::newRow("every route down") << QStringList{"--busy", "100"} << "" << 3500 << 0 << false << 3 << false;
}

// When the shown account cannot deliver, the mail goes by the fallback accounts, as theirs.
void TestRetries::fallbackAccounts()
{
    QFETCH(QStringList, shown);
    QFETCH(QString, flags);
    QFETCH(int, deadline);
    QFETCH(int, fallbackAt);
    QFETCH(bool, backupUp);
    QFETCH(int, shownAttempts);
    QFETCH(bool, delivered);

    SmtpTestServer shownServer(FCerts.path());
    QVERIFY(shownServer.start(shown));
    SmtpTestServer backupServer(FCerts.path());
    if (backupUp)
        QVERIFY(backupServer.start());
    Sender s(FCa);
    auto mail = reportMail(shownServer.port(), std::chrono::milliseconds(deadline));
    // Replaces the account that reportMail set, so that the row's flags apply to the shown server.
    mail->Account = std::make_unique<TAccount>(testAccount(shownServer.port(), flags));
    mail->FallbackAt = QDeadlineTimer(fallbackAt);
    // Both fallbacks point to the same server, or to a closed port when the backup is down.
    TAccount noSender = testAccount(backupUp ? backupServer.port() : SmtpTestServer::closedPort(), "");
    noSender.Name = QStringLiteral("壊れた予備");
    // The first fallback has no sender address, so it must be skipped and leave a log line naming
    // it.
    noSender.FromAddress.clear();
    // A copy of the broken fallback that differs only in its name and its valid sender address.
    TAccount backup = noSender;
    backup.Name = QStringLiteral("予備");
    backup.FromAddress = QStringLiteral("backup@example.test");
    mail->Fallbacks = {noSender, backup};
    s.queue.push_back(std::move(mail));

    if (delivered) {
        QTRY_COMPARE_WITH_TIMEOUT(backupServer.messages().size(), qsizetype(1), 20000);
        const QJsonObject message = backupServer.messages()[0];
        // The envelope sender and the From header both take the fallback's own address, not the
        // shown account's.
        QCOMPARE(message["mail_from"].toString(), QStringLiteral("backup@example.test"));
        QCOMPARE(message["from_addr"].toString(), QStringLiteral("backup@example.test"));
        QTRY_VERIFY(s.logs.pageLines.filter(QStringLiteral("Sent by the fallback account 予備")).size() == 1);
        QVERIFY(s.errors().filter(GaveUp).isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!s.errors().filter(GaveUp).isEmpty(), 20000);
        QTRY_VERIFY(!s.sender.Busy());
        QCOMPARE(s.errors().filter(GaveUp).size(), 1);
    }
    // Checked in every row, and "at least once" allows for the skip being logged on more than one
    // pass.
    QVERIFY(s.logs.pageLines.filter(QStringLiteral("壊れた予備:Skipped as a fallback")).size() >= 1);
    QCOMPARE(shownServer.connections(), shownAttempts);
    // In no row does the shown server store the mail; the mail goes either by the fallback or
    // nowhere.
    QCOMPARE(shownServer.messages().size(), qsizetype(0));
}

QTEST_MAIN(TestRetries)
#include "tst_retries.moc"
