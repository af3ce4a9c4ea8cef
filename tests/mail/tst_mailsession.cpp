/*
 * Tests how TSendMail takes queued mails, handles refused recipients and long recipient lists with
 * and without PIPELINING, fails a mail on a stray reply, and keeps, reuses, finds dead or ends a
 * session. It also covers what Shutdown does. Each test starts its own server, with switches that
 * shape its behaviour, pushes mails onto the Sender's queue, and waits on logged Disconnects or on
 * releases. It then compares the info and error logs with the commands, events and messages the
 * server recorded. ReleaseLog notes at each entryReleased whether a Disconnect had been logged
 * yet, which tells apart a session ended with its mail from one kept open.
 */
#include "mail/smtptranscript.h"
#include "sendmailfixture.h"


#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// How the sender takes mails, pipelines the envelope and keeps a session between mails.
class TestMailSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void takenOnNextTurn();
    void refusedRecipients_data();
    void refusedRecipients();
    void longListInSeveralTransactions_data();
    void longListInSeveralTransactions();
    void strayReplyFailsTheMail_data();
    void strayReplyFailsTheMail();
    void keptSessionReused();
    void deadKeptSession_data();
    void deadKeptSession();
    void idleExpirySendsQuit();
    void transcriptMailUsesOwnConnection();
    void eightBitOnlyWhereAnnounced_data();
    void eightBitOnlyWhereAnnounced();
    void shutdownWithoutSession();
    void shutdownCutsOffAfterLimit();
    void shutdownNamesWhatItCouldNotSend();

private:
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

namespace {

// The info words of one mail delivered on a session that stays open; there is no Disconnect among
// them.
const QStringList Delivered{"Start Sending", "Connected", "Sending Completed"};

// Releases of the sender, each with whether the session had been reported ended by then.
struct ReleaseLog
{
    explicit ReleaseLog(Sender &s)
    {
        // The connection uses s.sender as context, so it is dropped when the sender is destroyed.
        // The lambda also holds s by reference, so this log must not outlive that Sender.
        QObject::connect(&s.sender, &TSendMail::entryReleased, &s.sender,
                         [this, &s] { endedAtRelease << s.infoWords().contains("Disconnect"); });
    }
    // Polls the event loop for up to 30 s until count releases have been recorded.
    bool waitFor(int count) { return QTest::qWaitFor([&] { return endedAtRelease.size() >= count; }, 30000); }
    QList<bool> endedAtRelease;
};

// Returns the index of the first event whose key holds value and, when cmd is given, whose cmd
// matches; otherwise it returns -1. For example, (events, "conn", 1, "QUIT") finds the QUIT of the
// first connection.
int indexOf(const QList<QJsonObject> &events, const QString &key, int value, const QString &cmd = {})
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events[i].value(key).toInt() == value && (cmd.isEmpty() || events[i]["cmd"].toString() == cmd))
            return int(i);
    }
    return -1;
}

} // namespace

void TestMailSession::initTestCase()
{
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
    // The certificate folder must hold exactly one CA certificate for the TLS tests.
    QCOMPARE(FCa.size(), 1);
}

void TestMailSession::takenOnNextTurn()
{
    Sender s(FCa);
    s.sender.SetLogInsteadOfSend(true);
    s.queue.push_back(testMail(testAccount(1, "")));
    // Not inside the producer's call: a reading pass finishes first.
    QCOMPARE(s.queue.size(), size_t(1));
    QVERIFY(s.logs.pageLines.isEmpty());
    // A single pass of the event loop takes the mail off the queue and writes its five log lines.
    QCoreApplication::processEvents();
    QVERIFY(s.queue.empty());
    QCOMPARE(s.logs.pageLines.size(), 5);
}

// A refused recipient is named in the error log and the others get the mail; it fails
// only when no recipient is left.
void TestMailSession::refusedRecipients_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("commands");   // what the server receives
    QTest::addColumn<QStringList>("delivered");  // the envelope's recipients of the message; empty: none
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("completed");      // the info line; empty: not sent

    const QString hanako = "hanako@example.test";
    const QString refusal = "TSendMailForm.SendMail:Recipient refused: %1: 550 5.1.1 Recipient refused";
    // When every recipient is refused, there is one line per recipient, followed by a line naming
    // the last refusal reply alone.
    const QStringList allRefused{refusal.arg("taro@example.test"), refusal.arg(hanako), refusal.arg("jiro@example.test"),
                                 "TSendMailForm.SendMail:550 5.1.1 Recipient refused"};
    // The server sees MAIL and all three RCPTs in every case. Only what follows differs.
    const QStringList envelope{"EHLO", "MAIL", "RCPT", "RCPT", "RCPT"};
    const QStringList twoOfThree{"taro@example.test", "jiro@example.test"};

    // With pipelining, DATA is in the same flight as the RCPTs. The mail still goes to the two
    // recipients the server took.
    QTest::newRow("pipelined, one of three refused")
        << QStringList{"--pipelining", "--refuse-rcpt", hanako} << envelope + QStringList{"DATA", "QUIT"} << twoOfThree
        << QStringList{refusal.arg(hanako)} << "Sending Completed (2 of 3 recipients)";
    QTest::newRow("one at a time, one of three refused")
        << QStringList{"--refuse-rcpt", hanako} << envelope + QStringList{"DATA", "QUIT"} << twoOfThree
        << QStringList{refusal.arg(hanako)} << "Sending Completed (2 of 3 recipients)";
    // The DATA already in the flight is refused for want of a recipient.
    QTest::newRow("pipelined, all refused") << QStringList{"--pipelining", "--refuse-rcpt"}
                                            << envelope + QStringList{"DATA", "QUIT"} << QStringList() << allRefused
                                            << QString();
    // Without pipelining, the client has every refusal before sending DATA, so it resets the
    // transaction instead.
    QTest::newRow("one at a time, all refused: RSET instead of DATA")
        << QStringList{"--refuse-rcpt"} << envelope + QStringList{"RSET", "QUIT"} << QStringList() << allRefused
        << QString();
}

void TestMailSession::refusedRecipients()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, delivered);
    QFETCH(QStringList, errors);
    QFETCH(QString, completed);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    // The transcript writes SendMail.log in the captured log folder; the mail points at it through
    // IdLogFile below.
    SmtpTranscript transcript(s.logs.dir.filePath("SendMail.log"));
    s.queue.push_back(testMail(testAccount(server.port(), ""), "Test",
                               {"taro@example.test", "hanako@example.test", "jiro@example.test"}));
    s.queue.back()->IdLogFile = &transcript;
    // A single Disconnect means the mail's conversation is over, since sessions are not kept here.
    QVERIFY(s.waitForDisconnects(1));

    QCOMPARE(s.errors(), errors);
    // The completion line, with its "(2 of 3 recipients)" count, appears only when the message
    // went out.
    const QStringList info = completed.isEmpty() ? QStringList{"Start Sending", "Connected", "Disconnect"}
                                                 : QStringList{"Start Sending", "Connected", completed, "Disconnect"};
    QCOMPARE(s.infoWords(), info);
    QTRY_COMPARE(server.commands(), commands);
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), delivered.isEmpty() ? 0 : 1);
    if (!delivered.isEmpty())
        QCOMPARE(messages[0]["rcpt_tos"].toArray(), QJsonArray::fromStringList(delivered));
    // The transcript is closed once its mail is done with it.
    QVERIFY(!transcript.isOpen());
    QFile file(s.logs.dir.filePath("SendMail.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The transcript writes command line ends as <EOL>. The whole envelope and DATA standing in
    // one record shows one flight, which is expected only when the server announced PIPELINING.
    const QByteArray flight = "MAIL FROM:<rumbla@example.test><EOL>RCPT TO:<taro@example.test><EOL>"
                              "RCPT TO:<hanako@example.test><EOL>RCPT TO:<jiro@example.test><EOL>DATA<EOL>\r\n";
    QCOMPARE(file.readAll().contains(flight), switches.contains("--pipelining"));
}

void TestMailSession::longListInSeveralTransactions_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<int>("recipients");
    QTest::addColumn<QList<int>>("transactions");  // recipients of each delivered message

    // One more than MaxRecipients gives two transactions: a full one, then a single recipient.
    QTest::newRow("past MaxRecipients") << QStringList{"--pipelining"} << SmtpClient::MaxRecipients + 1
                                        << QList<int>{SmtpClient::MaxRecipients, 1};
    // 452 (too many recipients) puts the rest off to the next transaction.
    QTest::newRow("the server takes two at a time, pipelined") << QStringList{"--pipelining", "--recipient-limit", "2"}
                                                               << 5 << QList<int>{2, 2, 1};
    // With 5 recipients and a limit of 2, the transactions carry 2, 2 and 1 recipients, with or
    // without pipelining.
    QTest::newRow("the server takes two at a time") << QStringList{"--recipient-limit", "2"} << 5
                                                    << QList<int>{2, 2, 1};
}

// A long list goes on in further transactions of the same session, with the same message.
void TestMailSession::longListInSeveralTransactions()
{
    QFETCH(QStringList, switches);
    QFETCH(int, recipients);
    QFETCH(QList<int>, transactions);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    QStringList to;
    for (int i = 0; i < recipients; ++i)
        to << QStringLiteral("r%1@example.test").arg(i);
    s.queue.push_back(testMail(testAccount(server.port(), ""), "Test", to));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), transactions.size());
    // first walks along the list. For {2, 2, 1}, message 0 gets r0 and r1, message 1 gets r2 and
    // r3, and message 2 gets r4.
    qsizetype first = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QCOMPARE(messages[i]["rcpt_tos"].toArray(), QJsonArray::fromStringList(to.mid(first, transactions[i])));
        QCOMPARE(messages[i]["raw"], messages[0]["raw"]);  // the same Message-ID and all
        first += transactions[i];
    }
    // All transactions share one connection, with one MAIL per transaction.
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.commands().count("MAIL"), transactions.size());
}

void TestMailSession::strayReplyFailsTheMail_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("commands");  // what the server receives
    QTest::addColumn<QStringList>("info");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("delivered");         // messages the server took

    const QStringList envelope{"EHLO", "MAIL", "RCPT", "DATA"};
    const QStringList failed{"Start Sending", "Connected", "Disconnect"};
    const QString stray{"250 2.0.0 Stray reply"};
    const QStringList strayError{"TSendMailForm.SendMail:Unexpected reply: " + stray};

    // The message never goes out: the 250 could be taken for the reply to its ".".
    QTest::newRow("250 behind the 354, message refused") << QStringList{"--stray-after", "354", stray,
                                                                        "--refuse-message"}
                                                         << envelope << failed << strayError << 0;
    // A stray reply right after the greeting fails the mail before any command is sent, so nothing
    // is logged as Connected.
    QTest::newRow("250 behind the greeting") << QStringList{"--stray-after", "220", stray} << QStringList()
                                             << QStringList{"Start Sending", "Disconnect"} << strayError << 0;
    // The stray reply shifts the flight's replies: DATA gets RCPT's 250.
    QTest::newRow("250 inside a pipelined flight") << QStringList{"--pipelining", "--stray-after", "250 OK", stray}
                                                   << envelope << failed
                                                   << QStringList{"TSendMailForm.SendMail:Unexpected reply: 250 OK"}
                                                   << 0;
    // Which of the two answers "." cannot be told: the mail is not reported sent.
    QTest::newRow("250 behind the reply to the message") << QStringList{"--stray-after", "250 2.0.0 Queued", stray}
                                                         << envelope << failed << strayError << 1;
    // A server may say at any time that it is closing.
    QTest::newRow("421 behind the reply to the message")
        << QStringList{"--stray-after", "250 2.0.0 Queued", "421 4.3.2 Shutting down"} << envelope
        << QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"} << QStringList() << 1;
    // On the kept session after an accepted mail: the session ends, naming the reply.
    QTest::newRow("554 on the idle session")
        << QStringList{"--late-refusal"} << envelope
        << QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}
        << QStringList{"TSendMailForm.OnTimer:Unexpected reply: 554 5.6.0 Late refusal"} << 1;
}

// A reply that no command is waiting for puts the conversation out of step: the mail
// fails with one line naming it, and the connection is dropped without QUIT.
void TestMailSession::strayReplyFailsTheMail()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, info);
    QFETCH(QStringList, errors);
    QFETCH(int, delivered);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    s.keepSessions(60000);
    // Sessions are kept, so the awaited Disconnect comes from the stray or late reply, not from a
    // routine QUIT.
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    QVERIFY(s.waitForDisconnects(1));

    QCOMPARE(s.infoWords(), info);
    QCOMPARE(s.errors(), errors);
    // None of the expected command lists has a QUIT, because the connection is dropped without
    // one.
    QTRY_COMPARE(server.commands(), commands);
    QCOMPARE(server.messages().size(), delivered);
}

void TestMailSession::keptSessionReused()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--pipelining", "--starttls"}));
    Sender s(FCa);
    s.keepSessions(60000);
    ReleaseLog releases(s);
    // With "ssl auth auto", the sender uses STARTTLS and then picks AUTH PLAIN on its own, as the
    // expected commands show.
    const TAccount account = testAccount(server.port(), "ssl auth auto");
    s.queue.push_back(testMail(account, "first"));
    // The first mail is released while its session stays open for the second.
    QVERIFY(releases.waitFor(1));
    s.queue.push_back(testMail(account, "second"));
    QVERIFY(releases.waitFor(2));

    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), Delivered + Delivered);
    // Both mails go on one connection.
    QCOMPARE(server.connections(), 1);
    // The second mail repeats neither EHLO nor AUTH, and no QUIT is sent while the session is
    // kept.
    QCOMPARE(server.commands(), (QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH PLAIN", "MAIL", "RCPT", "DATA",
                                             "MAIL", "RCPT", "DATA"}));
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[1]["subject"].toString(), "second");
    // The second message still came over TLS and under the login made for the first.
    QVERIFY(messages[1]["tls"].toBool());
    QCOMPARE(messages[1]["login"].toString(), QString::fromLatin1(SmtpTestServer::User));

    // Program end closes the kept session politely.
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    // Shutdown with a 10 s limit closes the kept session with QUIT.
    s.sender.Shutdown(10000);
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.commands().last(), "QUIT");
    QCOMPARE(s.infoWords(), (Delivered + Delivered + QStringList{"Disconnect"}));
    QCOMPARE(s.errors(), QStringList());
}

void TestMailSession::deadKeptSession_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("secondMail");  // info words of the second mail

    // Found dead when the second mail is on its way: it goes out on a new session.
    const QStringList retried{"Start Sending", "Disconnect", "Connected", "Sending Completed"};
    QTest::newRow("closed by the server") << QStringList{"--pipelining", "--after-mail", "drop"} << retried;
    QTest::newRow("never answers") << QStringList{"--pipelining", "--after-mail", "silent"} << retried;
    QTest::newRow("never answers, one command at a time") << QStringList{"--after-mail", "silent"} << retried;
    // Closed while idle: the session ends at once, the second mail connects anew.
    QTest::newRow("closed while idle") << QStringList{"--pipelining", "--close-after-mail"}
                                       << QStringList{"Disconnect", "Start Sending", "Connected", "Sending Completed"};
}

void TestMailSession::deadKeptSession()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, secondMail);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    // With a 1 s reply limit on kept sessions, a silent server is given up on quickly.
    s.keepSessions(60000, 1000);
    ReleaseLog releases(s);
    const TAccount account = testAccount(server.port(), "auth plain");
    s.queue.push_back(testMail(account, "first"));
    QVERIFY(releases.waitFor(1));
    // Here the idle session ends by itself. Waiting for its Disconnect makes sure the second mail
    // finds no session at all.
    if (switches.contains("--close-after-mail"))
        QVERIFY(s.waitForDisconnects(1));
    s.queue.push_back(testMail(account, "second"));
    QVERIFY(releases.waitFor(2));

    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), Delivered + secondMail);
    // The second mail goes on a new connection, number 2, and logs in again.
    QCOMPARE(server.connections(), 2);
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0]["subject"].toString(), "first");
    QCOMPARE(messages[1]["subject"].toString(), "second");
    QCOMPARE(messages[1]["conn"].toInt(), 2);
    QCOMPARE(server.commands().count("AUTH PLAIN"), 2);
}

void TestMailSession::idleExpirySendsQuit()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--pipelining"}));
    Sender s(FCa);
    // A 300 ms idle time lets the kept session expire soon after the mail.
    s.keepSessions(300);
    ReleaseLog releases(s);
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    QVERIFY(s.waitForDisconnects(1));
    // The mail is released first; the session's Disconnect is logged later, when the idle time
    // runs out.
    QCOMPARE(releases.endedAtRelease, QList<bool>{false});  // released first, ended later
    QCOMPARE(s.infoWords(), (Delivered + QStringList{"Disconnect"}));
    // The expiry ends the session with QUIT.
    QTRY_COMPARE(server.commands(), (QStringList{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"}));
    QCOMPARE(s.errors(), QStringList());
}

void TestMailSession::transcriptMailUsesOwnConnection()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--pipelining"}));
    Sender s(FCa);
    s.keepSessions(60000);
    ReleaseLog releases(s);
    const QString path = s.logs.dir.filePath("SendMail.log");
    SmtpTranscript transcript(path);
    const TAccount account = testAccount(server.port(), "auth login");
    s.queue.push_back(testMail(account, "report"));
    QVERIFY(releases.waitFor(1));
    s.queue.push_back(testMail(account, "test mail"));
    // Only the middle mail carries the transcript.
    s.queue.back()->IdLogFile = &transcript;
    QVERIFY(releases.waitFor(2));
    s.queue.push_back(testMail(account, "next report"));
    QVERIFY(releases.waitFor(3));

    QCOMPARE(s.errors(), QStringList());
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 3);
    // The kept session ended before the test mail connected; the test mail's session is not kept.
    QCOMPARE(messages[1]["conn"].toInt(), 2);
    QCOMPARE(messages[2]["conn"].toInt(), 3);
    const QList<QJsonObject> events = server.events();
    // This check first makes sure that connection 1 has a QUIT, because -1 would pass the
    // comparison that follows.
    QVERIFY(indexOf(events, "conn", 1, "QUIT") >= 0);
    // The kept session's QUIT comes before connection 2 opens, so the transcript mail did not use
    // that session.
    QVERIFY(indexOf(events, "conn", 1, "QUIT") < indexOf(events, "connect", 2));
    // The transcript mail's own session sent QUIT before the next report connected, so that
    // session was not kept.
    QVERIFY(indexOf(events, "conn", 2, "QUIT") < indexOf(events, "connect", 3));
    // The flag looks for any Disconnect logged so far, so once the first session has ended every
    // later entry is true.
    QCOMPARE(releases.endedAtRelease, (QList<bool>{false, true, true}));

    QVERIFY(!transcript.isOpen());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The transcript holds only the transcript mail's conversation: one connect and disconnect
    // record, and one EHLO, AUTH LOGIN, MAIL and QUIT.
    QVERIFY(text.startsWith("Stat "));
    QCOMPARE(text.count("Stat "), 2);  // connected, disconnected
    QCOMPARE(text.count(": EHLO "), 1);
    QCOMPARE(text.count(": AUTH LOGIN"), 1);
    QCOMPARE(text.count(": QUIT<EOL>"), 1);
    QCOMPARE(text.count("MAIL FROM:"), 1);
}

void TestMailSession::eightBitOnlyWhereAnnounced_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("cte");
    // 8bit transfer encoding is used only when the server announces 8BITMIME; otherwise the body
    // goes as BASE64 in either charset.
    QTest::newRow("UTF-8, 8BITMIME announced") << QStringList() << "utf8 8bit" << "8bit";
    QTest::newRow("UTF-8, not announced") << QStringList{"--no-8bitmime"} << "utf8 8bit" << "BASE64";
    QTest::newRow("ISO-2022-JP, not announced") << QStringList{"--no-8bitmime"} << "8bit" << "BASE64";
}

void TestMailSession::eightBitOnlyWhereAnnounced()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, flags);
    QFETCH(QString, cte);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start(switches));
    Sender s(FCa);
    auto mail = testMail(testAccount(server.port(), flags), QuakeSubject);
    // The body includes a line starting with "." and a line of "." alone. The body comparison
    // below shows that both come back unchanged.
    mail->Body = QuakeLines.join("\r\n");
    s.queue.push_back(std::move(mail));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());

    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages[0];
    QCOMPARE(m["cte"].toString(), cte);
    // MAIL carries BODY=8BITMIME exactly when the message was sent as 8bit.
    QCOMPARE(m["mail_options"].toArray().contains("BODY=8BITMIME"), cte == "8bit");
    QCOMPARE(m["body"].toString(), QuakeLines.join("\r\n") + "\r\n");
    QCOMPARE(m["subject"].toString(), QuakeSubject);
    // A message that was not sent as 8bit must be pure 7-bit ASCII throughout.
    if (cte != "8bit") {
        for (const QChar c : m["raw"].toString())
            QVERIFY(c.unicode() < 0x80);
    }
}

void TestMailSession::shutdownWithoutSession()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    s.keepSessions(60000);
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    QSignalSpy released(&s.sender, &TSendMail::entryReleased);
    s.sender.Shutdown(10000);
    // With no session open, shutdown has nothing to close and finishes quickly.
    QVERIFY(finished.wait(5000));
    // After program end has begun, queued mails stay where they are.
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    // Three turns of the event loop give the sender a chance to take the mail, which it must not
    // do.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(s.queue.size(), size_t(1));
    QCOMPARE(released.count(), 0);
    QCOMPARE(server.connections(), 0);
}

void TestMailSession::shutdownCutsOffAfterLimit()
{
    SmtpTestServer server(FCerts.path());
    // A silent server accepts the connection but never answers, so the mail stays in hand.
    QVERIFY(server.start({"--silent"}));
    Sender s(FCa);
    s.keepSessions(60000);
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    QTRY_COMPARE(server.connections(), 1);
    // The sender is busy with the mail while it waits for the greeting.
    QVERIFY(s.sender.Busy());
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    // After 300 ms the shutdown gives up and cuts off the mail.
    s.sender.Shutdown(300);
    QVERIFY(finished.wait(10000));
    QVERIFY(!s.sender.Busy());
    QCOMPARE(s.errors(), QStringList{"TSendMailForm.Destroy:Sending to taro@example.test was cut off."});
    // No Connected is logged, because the greeting never arrived.
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Disconnect"}));
}

// What the end could not send is named: the mail in hand as cut off, each queued one by
// its subject and recipients.
void TestMailSession::shutdownNamesWhatItCouldNotSend()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--silent"}));
    Sender s(FCa);
    s.queue.push_back(testMail(testAccount(server.port(), ""), QStringLiteral("in hand")));
    QTRY_COMPARE(server.connections(), 1);
    // Both of these mails are queued while the first mail is still in hand.
    s.queue.push_back(testMail(testAccount(server.port(), ""), QStringLiteral("queued"),
                               {QStringLiteral("a@example.test"), QStringLiteral("b@example.test")}));
    s.queue.push_back(testMail(testAccount(server.port(), ""), QStringLiteral("last")));
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    s.sender.Shutdown(300);
    QVERIFY(finished.wait(10000));
    // Shutdown empties the queue, naming each mail in the error log.
    QVERIFY(s.queue.empty());
    // The cut-off line names the recipient of the mail in hand; each queued mail is named by its
    // subject and its recipient count, as in "to 1 recipients".
    QCOMPARE(s.errors(), (QStringList{"TSendMailForm.Destroy:Sending to taro@example.test was cut off.",
                                      "TSendMailForm.Destroy:Not sent at program end: \"queued\" to 2 recipients",
                                      "TSendMailForm.Destroy:Not sent at program end: \"last\" to 1 recipients"}));
}

QTEST_GUILESS_MAIN(TestMailSession)

#include "tst_mailsession.moc"
