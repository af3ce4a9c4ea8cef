/*
 * Tests how TSendMail holds an SMTP conversation and handles its queue, using a local test server
 * that records each command and each stored message. The tests cover the command sequence for each
 * account flag and server switch, how the failure is classed, the encoding of Japanese headers and
 * bodies, password masking in the SMTP transcript, the queue order and dropped entries,
 * log-instead-of-send, shutdown, checking the sender address, and destruction in the middle of a
 * mail. Most tests build a Sender fixture around a queue, push mails, wait for a count of
 * "Disconnect" lines, and then compare the server's record with the sender's info and error lines.
 * Some tests pass a shorter reply limit as the Sender's second argument.
 */
#include "mail/smtptranscript.h"
#include "mailfailuretext.h"
#include "sendmailfixture.h"

#include <QSignalSpy>
#include <QJsonArray>
#include <QTest>

class TestSendMail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void conversation_data();
    void conversation();
    void japaneseMail_data();
    void japaneseMail();
    void transcriptHidesPassword_data();
    void transcriptHidesPassword();
    void transcriptUnavailableSendsNothing();
    void entriesSentInOrder();
    void incompleteEntriesDropped_data();
    void incompleteEntriesDropped();
    void addressWithLineBreakFails();
    void logInsteadOfSend();
    void shutdownSendsTheQueuedMailsFirst();
    void senderAddressRequired_data();
    void senderAddressRequired();
    void unansweredQuitHoldsTheNextMailBriefly();
    void eventLoopRunsDuringDelivery();
    void destroyedWhileSending();

private:
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

namespace {

// The prefix of each per-mail error line. conversation strips it to compare the rest with
// describeFailure.
const QString SendMailLabel = QStringLiteral("TSendMailForm.SendMail:");

} // namespace

void TestSendMail::initTestCase()
{
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
    // The generated test CA must be exactly one certificate.
    QCOMPARE(FCa.size(), 1);
}

void TestSendMail::conversation_data()
{
    QTest::addColumn<QStringList>("switches");   // server switches; "down" for no server
    QTest::addColumn<QString>("flags");          // account flags
    QTest::addColumn<QStringList>("commands");   // what the server receives, in order
    QTest::addColumn<QString>("error");          // part of the error text; empty: delivered
    QTest::addColumn<QString>("failure");        // what a retry and the user make of it: "kind stage"

    // The tail of every delivered mail; QUIT ends each session.
    const QStringList mail{"MAIL", "RCPT", "DATA", "QUIT"};
    const QStringList ehlo{"EHLO"};
    // EHLO is sent again after STARTTLS, on the encrypted connection.
    const QStringList tls{"EHLO", "STARTTLS", "EHLO"};

    QTest::newRow("plain") << QStringList() << "" << ehlo + mail << "" << "";
    QTest::newRow("STARTTLS") << QStringList{"--starttls"} << "ssl" << tls + mail << "" << "";
    QTest::newRow("STARTTLS with AUTH") << QStringList{"--starttls"} << "ssl auth auto"
                                        << tls + QStringList{"AUTH PLAIN"} + mail << "" << "";
    QTest::newRow("implicit TLS") << QStringList{"--implicit-tls"} << "ssl implicit" << ehlo + mail << "" << "";
    // An explicit mechanism flag sends only that AUTH command.
    QTest::newRow("LOGIN flag") << QStringList() << "auth login" << ehlo + QStringList{"AUTH LOGIN"} + mail << "" << "";
    QTest::newRow("PLAIN flag") << QStringList() << "auth plain" << ehlo + QStringList{"AUTH PLAIN"} + mail << "" << "";
    QTest::newRow("CRAM-MD5 flag") << QStringList() << "auth cram" << ehlo + QStringList{"AUTH CRAM-MD5"} + mail
                                   << "" << "";
    // PLAIN first, in one round trip; refused, the others follow in their order.
    QTest::newRow("auto, PLAIN refused") << QStringList{"--refuse", "PLAIN"} << "auth auto"
                                         << ehlo + QStringList{"AUTH PLAIN", "AUTH LOGIN"} + mail << "" << "";
    QTest::newRow("auto, PLAIN and LOGIN refused") << QStringList{"--refuse", "PLAIN", "LOGIN"} << "auth auto"
                                                   << ehlo + QStringList{"AUTH PLAIN", "AUTH LOGIN", "AUTH CRAM-MD5"} + mail
                                                   << "" << "";
    // "auth auto" picks the first mechanism the server announces, in that same order.
    QTest::newRow("auto, PLAIN not announced") << QStringList{"--announce", "LOGIN CRAM-MD5"} << "auth auto"
                                               << ehlo + QStringList{"AUTH LOGIN"} + mail << "" << "";
    QTest::newRow("auto, only CRAM-MD5 announced") << QStringList{"--announce", "CRAM-MD5"} << "auth auto"
                                                   << ehlo + QStringList{"AUTH CRAM-MD5"} + mail << "" << "";
    QTest::newRow("no flags, PLAIN and LOGIN announced: PLAIN") << QStringList() << "auth"
                                                                << ehlo + QStringList{"AUTH PLAIN"} + mail << "" << "";
    QTest::newRow("no flags, PLAIN refused: LOGIN") << QStringList{"--refuse", "PLAIN"} << "auth"
                                                    << ehlo + QStringList{"AUTH PLAIN", "AUTH LOGIN"} + mail << "" << "";
    QTest::newRow("no flags, LOGIN alone announced") << QStringList{"--announce", "LOGIN"} << "auth"
                                                     << ehlo + QStringList{"AUTH LOGIN"} + mail << "" << "";
    // With "auth" and no mechanism, the expected commands show no AUTH at all when LOGIN is not
    // announced, even though PLAIN is.
    QTest::newRow("no flags, LOGIN not announced") << QStringList{"--announce", "PLAIN CRAM-MD5"} << "auth"
                                                   << ehlo + mail << "" << "";
    // With no mechanism announced, the login is skipped and the mail still goes.
    QTest::newRow("none announced") << QStringList{"--announce", ""} << "auth auto" << ehlo + mail << "" << "";
    QTest::newRow("EHLO refused: HELO") << QStringList{"--refuse-ehlo"} << "" << QStringList{"EHLO", "HELO"} + mail
                                        << "" << "";
    // All three mechanisms are tried before QUIT; the error names the first refusal.
    QTest::newRow("all refused") << QStringList{"--refuse", "ALL"} << "auth auto"
                                 << ehlo + QStringList{"AUTH PLAIN", "AUTH LOGIN", "AUTH CRAM-MD5", "QUIT"}
                                 << "535 5.7.8 PLAIN refused" << "Permanent Login";
    // Asking for ssl stops right after EHLO when STARTTLS is missing, without QUIT, and the
    // failure counts as permanent.
    QTest::newRow("STARTTLS not offered") << QStringList() << "ssl" << ehlo << "does not offer STARTTLS" << "Permanent Other";
    QTest::newRow("HELO only, SSL") << QStringList{"--refuse-ehlo", "--starttls"} << "ssl"
                                    << QStringList{"EHLO", "HELO"} << "does not offer STARTTLS" << "Permanent Other";
    // Certificate failures come in the handshake after STARTTLS, so nothing follows that command.
    QTest::newRow("unknown CA") << QStringList{"--starttls", "--cert", "unknownca"} << "ssl"
                                << QStringList{"EHLO", "STARTTLS"} << "certificate" << "Certificate Connect";
    QTest::newRow("wrong host name") << QStringList{"--starttls", "--cert", "wronghost"} << "ssl"
                                     << QStringList{"EHLO", "STARTTLS"} << "host name" << "Certificate Connect";
    // With implicit TLS the handshake fails before any command is sent.
    QTest::newRow("implicit TLS, unknown CA") << QStringList{"--implicit-tls", "--cert", "unknownca"}
                                              << "ssl implicit" << QStringList() << "certificate" << "Certificate Connect";
    // Data the server sends before the handshake is rejected as a permanent failure, not read as a
    // reply.
    QTest::newRow("data injected after STARTTLS") << QStringList{"--starttls", "--inject"} << "ssl"
                                                  << QStringList{"EHLO", "STARTTLS"} << "before the TLS handshake" << "Permanent Other";
    // A closed port: the connect is refused, which counts as transient.
    QTest::newRow("server down") << QStringList{"down"} << "" << QStringList() << "refused" << "Transient Connect";
    QTest::newRow("silent after connect") << QStringList{"--silent"} << "" << QStringList() << "No reply" << "Transient Reply";
    // With no recipient left, RSET takes the place of DATA.
    QTest::newRow("RCPT refused") << QStringList{"--refuse-rcpt"} << "" << QStringList{"EHLO", "MAIL", "RCPT", "RSET", "QUIT"}
                                  << "550 5.1.1 Recipient refused" << "Permanent Recipient";
    QTest::newRow("pipelined") << QStringList{"--pipelining"} << "" << ehlo + mail << "" << "";
    QTest::newRow("pipelined, STARTTLS with AUTH") << QStringList{"--pipelining", "--starttls"} << "ssl auth auto"
                                                   << tls + QStringList{"AUTH PLAIN"} + mail << "" << "";
    // The whole envelope is out before the refusal comes back; DATA is refused for want of a recipient.
    QTest::newRow("pipelined, RCPT refused") << QStringList{"--pipelining", "--refuse-rcpt"} << ""
                                             << QStringList{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"}
                                             << "550 5.1.1 Recipient refused" << "Permanent Recipient";
    // The connection closes during DATA, so no QUIT follows and the failure is transient.
    QTest::newRow("dropped in DATA") << QStringList{"--drop-in-data"} << ""
                                     << QStringList{"EHLO", "MAIL", "RCPT", "DATA"} << "closed" << "Transient Other";
    // Refusals a server may give to the sender, a recipient or the login, for a while or for good.
    QTest::newRow("MAIL FROM refused for now") << QStringList{"--reply", "MAIL", "451 4.3.0 Try later"} << ""
                                              << QStringList{"EHLO", "MAIL", "QUIT"} << "451 4.3.0 Try later"
                                              << "Transient Sender";
    QTest::newRow("MAIL FROM refused") << QStringList{"--reply", "MAIL", "553 5.7.1 Sender refused"} << ""
                                       << QStringList{"EHLO", "MAIL", "QUIT"} << "553 5.7.1 Sender refused"
                                       << "Permanent Sender";
    QTest::newRow("RCPT refused for now") << QStringList{"--reply", "RCPT", "452 4.5.3 Too many recipients"} << ""
                                          << QStringList{"EHLO", "MAIL", "RCPT", "RSET", "QUIT"}
                                          << "452 4.5.3 Too many recipients" << "Transient Recipient";
    QTest::newRow("AUTH refused for now") << QStringList{"--reply", "AUTH", "454 4.7.0 Try later"} << "auth login"
                                          << QStringList{"EHLO", "AUTH LOGIN", "QUIT"} << "454 4.7.0 Try later"
                                          << "Transient Login";
}

// A second, incomplete entry is queued behind each row's mail to check that it is dropped without
// a session of its own.
void TestSendMail::conversation()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, flags);
    QFETCH(QStringList, commands);
    QFETCH(QString, error);
    QFETCH(QString, failure);

    SmtpTestServer server(FCerts.path());
    // For "down" no server is started and the mail goes to a closed port.
    const bool down = switches == QStringList{"down"};
    if (!down)
        QVERIFY(server.start(switches));
    // Only the server that never answers gets a short reply limit.
    Sender s(FCa, switches.contains("--silent") ? 1500 : 60000);
    std::optional<TMailOutcome> outcome;
    auto mail = testMail(testAccount(down ? SmtpTestServer::closedPort() : server.port(), flags));
    // Records the outcome the sender reports for this mail, so its result and failure class can be
    // checked.
    mail->OnOutcome = [&outcome](const TMailOutcome &told) { outcome = told; };
    s.queue.push_back(std::move(mail));
    s.queue.push_back(testMail(testAccount(1, flags), QString()));  // dropped on a later tick

    QVERIFY(s.waitForDisconnects(1));
    // The incomplete entry is still queued when the first session ends, so it is taken on a later
    // turn and not together with the first mail.
    QVERIFY(!s.queue.empty());
    QTRY_VERIFY(s.queue.empty());
    QVERIFY(!s.sender.Busy());
    // Retried until the server's record matches, because the record can lag behind the sender's
    // disconnect.
    QTRY_COMPARE(server.commands(), commands);

    const QStringList words = s.infoWords();
    QCOMPARE(words.first(), QStringLiteral("Start Sending"));
    QCOMPARE(words.last(), QStringLiteral("Disconnect"));
    if (error.isEmpty()) {
        QCOMPARE(s.errors(), QStringList());
        // Exactly these four words also show that the dropped entry added none of its own.
        QCOMPARE(words, (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));
        const QList<QJsonObject> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        // TLS must be in use exactly when the flags ask for ssl.
        QCOMPARE(messages[0]["tls"].toBool(), flags.contains("ssl"));
        // A login is recorded exactly when the expected commands hold one of the AUTH commands.
        QCOMPARE(messages[0]["login"].isString(), commands.contains("AUTH PLAIN") || commands.contains("AUTH LOGIN")
                                                      || commands.contains("AUTH CRAM-MD5"));
        QVERIFY(outcome && outcome->result == TMailOutcome::Result::Sent);
    } else {
        // A refused recipient is named first, then the mail fails for want of any.
        QStringList errors = s.errors();
        // A recipient failure writes two lines: first the refused address, then the failure of the
        // mail.
        if (failure.endsWith("Recipient"))
            QCOMPARE(errors.takeFirst(), SendMailLabel + "Recipient refused: taro@example.test: " + error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(SendMailLabel) && errors[0].contains(error), qPrintable(errors[0]));
        QVERIFY(!words.contains("Sending Completed"));
        QCOMPARE(server.messages().size(), 0);
        QVERIFY(outcome && outcome->result == TMailOutcome::Result::Failed);
        // describeFailure gives "kind stage: text", for example "Permanent Recipient: " followed
        // by the error line without its label.
        QCOMPARE(describeFailure(outcome->failure), failure + QStringLiteral(": ") + errors[0].mid(SendMailLabel.size()));
    }
    // Once TLS is asked for, nothing but the greeting and STARTTLS goes out in the clear.
    if (flags.contains("ssl")) {
        // HELO is allowed here because a refused EHLO falls back to it before STARTTLS.
        const QStringList greeting{"EHLO", "HELO", "STARTTLS"};
        for (const QJsonObject &event : server.commandEvents()) {
            const QString cmd = event["cmd"].toString();
            QVERIFY2(event["tls"].toBool() || greeting.contains(cmd), qPrintable(cmd));
        }
    }
}

void TestSendMail::japaneseMail_data()
{
    QTest::addColumn<QString>("flags");
    // The flags pick the charset ("utf8") and the transfer encoding ("8bit"); with neither,
    // ISO-2022-JP in Base64 is used.
    QTest::newRow("ISO-2022-JP, Base64") << "";
    QTest::newRow("ISO-2022-JP, 8bit") << "8bit";
    QTest::newRow("UTF-8, Base64") << "utf8";
    QTest::newRow("UTF-8, 8bit") << "utf8 8bit";
}

void TestSendMail::japaneseMail()
{
    QFETCH(QString, flags);
    const QString subject = QuakeSubject;
    const QStringList lines = QuakeLines;
    // Line ends as a memo or a producer might give them; the mail has CR LF throughout.
    const QString body = lines.mid(0, 4).join("\r\n") + "\n" + lines.mid(4, 3).join("\r") + "\r\n"
                         + lines.mid(7).join("\r\n");
    // Long enough that the encoded Subject header must be folded over more encoded-words than the
    // short subject needs.
    const QString longSubject = subject + QStringLiteral(" 続報があります。岩手県沿岸北部 岩手県沿岸南部 宮城県北部");
    const QStringList to{"taro@example.test", "hanako.yamada@example.test"};

    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    TAccount account = testAccount(server.port(), flags);
    account.FromName = QStringLiteral("地震速報 送信者");
    Sender s(FCa);
    for (const QString &text : {subject, longSubject}) {
        auto mail = testMail(account, text, to);
        mail->Body = body;
        s.queue.push_back(std::move(mail));
    }
    QVERIFY(s.waitForDisconnects(2));
    QCOMPARE(s.errors(), QStringList());

    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0]["subject"].toString(), subject);
    QCOMPARE(messages[1]["subject"].toString(), longSubject);
    for (const QJsonObject &m : messages) {
        QCOMPARE(m["body"].toString(), lines.join("\r\n") + "\r\n");
        QCOMPARE(m["from_name"].toString(), account.FromName);
        QCOMPARE(m["from_addr"].toString(), account.FromAddress);
        QCOMPARE(m["reply_to"].toString(), account.FromAddress);
        QCOMPARE(m["to"].toArray(), (QJsonArray{QJsonArray{"taro", to[0]}, QJsonArray{"hanako.yamada", to[1]}}));
        QCOMPARE(m["rcpt_tos"].toArray(), QJsonArray::fromStringList(to));
        QCOMPARE(m["charset"].toString(), flags.contains("utf8") ? "utf-8" : "iso-2022-jp");
        QCOMPARE(m["cte"].toString(), flags.contains("8bit") ? "8bit" : "BASE64");
        // BODY=8BITMIME is declared on MAIL FROM only when the body goes out as 8bit.
        QCOMPARE(m["mail_options"].toArray().contains("BODY=8BITMIME"), flags.contains("8bit"));
        QCOMPARE(m["x_mailer"].toString(), "Shakeye Mailer");
        QCOMPARE(m["mime_version"].toString(), "1.0");
        QCOMPARE(m["content_type"].toString(), "text/plain");
        QVERIFY(m["message_id"].toString().endsWith("@example.test>"));
        QVERIFY(!m["date"].toString().isEmpty());

        const QString raw = m["raw"].toString();
        // The header ends at the first empty line, the CR LF CR LF.
        const QString head = raw.left(raw.indexOf("\r\n\r\n"));
        for (const QString &line : head.split("\r\n"))
            QVERIFY2(line.size() <= 78, qPrintable(line));
        // Counts the starts of encoded-words ("=?"): at least 3 in the short mail and at least 4
        // in the long-subject mail.
        QVERIFY2(head.count("=?") >= (&m == &messages[1] ? 4 : 3), qPrintable(head));
        if (!flags.contains("8bit")) {
            // The part of raw after the header and the blank line is the body; empty pieces are
            // skipped.
            const QStringList bodyLines = raw.mid(head.size() + 4).split("\r\n", Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < bodyLines.size(); ++i)
                QCOMPARE(bodyLines[i].size() == 76, i + 1 < bodyLines.size());
        }
    }
    // Each mail gets its own Message-ID, even when both have the same account and recipients.
    QVERIFY(messages[0]["message_id"] != messages[1]["message_id"]);
}

void TestSendMail::transcriptHidesPassword_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("authLine");
    // PLAIN carries the credentials on the AUTH line itself, so the transcript shows them masked
    // there.
    QTest::newRow("PLAIN") << "auth plain" << "AUTH PLAIN ********<EOL>";
    // LOGIN sends them on the lines that follow; the masking of those lines is checked in the
    // exchange below.
    QTest::newRow("LOGIN") << "auth login" << "AUTH LOGIN<EOL>";
    QTest::newRow("no flags: PLAIN") << "auth" << "AUTH PLAIN ********<EOL>";
}

void TestSendMail::transcriptHidesPassword()
{
    QFETCH(QString, flags);
    QFETCH(QString, authLine);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    const QString path = s.logs.dir.filePath("SendMail.log");
    SmtpTranscript transcript(path);
    auto mail = testMail(testAccount(server.port(), flags));
    mail->IdLogFile = &transcript;
    s.queue.push_back(std::move(mail));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());
    QVERIFY(!transcript.isOpen());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray password(SmtpTestServer::Password);
    const QByteArray user(SmtpTestServer::User);
    // The password in raw form, in Base64 as LOGIN sends it, and in the two PLAIN forms with and
    // without a leading empty identity.
    for (const QByteArray &secret : {password, password.toBase64(), ('\0' + user + '\0' + password).toBase64(),
                                     (user + '\0' + password).toBase64()})
        QVERIFY2(!text.contains(secret), secret.constData());
    QVERIFY(text.contains(authLine.toLatin1()));
    QVERIFY(text.contains("Recv "));
    QVERIFY(text.contains("235 "));
    QVERIFY(text.contains("<EOL>"));
    const QList<QByteArray> lines = text.split('\n');
    QVERIFY(lines.first().startsWith("Stat "));
    // Each line must end with CR before the LF it was split on. The last piece after the final LF
    // is empty and is left out.
    for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
        QVERIFY2(line.startsWith("Sent ") || line.startsWith("Recv ") || line.startsWith("Stat "), line.constData());
        QVERIFY(line.endsWith('\r'));
    }
    // The client's lines after the AUTH command up to the server's final reply.
    const qsizetype authAt = text.indexOf(authLine.toLatin1());
    // From the AUTH line up to the server's "235 " success reply.
    const QByteArray exchange = text.mid(authAt, text.indexOf("235 ") - authAt);
    // The AUTH line itself is skipped; each later client line in the exchange must be fully
    // masked.
    for (const QByteArray &line : exchange.split('\n').mid(1)) {
        if (line.startsWith("Sent "))
            QVERIFY2(line.endsWith(": ********<EOL>\r"), line.constData());
    }
    // Envelope lines are written in full; only the credentials are hidden.
    QVERIFY(text.contains("MAIL FROM:<rumbla@example.test>"));

    // A second mail appends to the same file.
    s.queue.push_back(testMail(testAccount(server.port(), flags)));
    s.queue.back()->IdLogFile = &transcript;
    QVERIFY(s.waitForDisconnects(2));
    QVERIFY(file.seek(0));
    // Two MAIL FROM lines show that the file was appended to and not truncated.
    QCOMPARE(file.readAll().count("MAIL FROM:"), 2);
}

void TestSendMail::transcriptUnavailableSendsNothing()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    // A path inside a directory that does not exist, so the transcript cannot be opened.
    SmtpTranscript transcript(s.logs.dir.filePath("missing/SendMail.log"));
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    s.queue.back()->IdLogFile = &transcript;
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    QVERIFY(s.waitForDisconnects(1));
    // The entry whose transcript cannot be opened fails with a single OnTimer error and is not
    // sent.
    QCOMPARE(s.errors().size(), 1);
    QVERIFY(s.errors()[0].startsWith("TSendMailForm.OnTimer:"));
    QCOMPARE(server.messages().size(), 1);  // only the entry without the transcript
    // A single session, for the entry without the transcript; the failed entry opened no
    // connection.
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));
}

void TestSendMail::entriesSentInOrder()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    s.queue.push_back(testMail(testAccount(server.port(), ""), "first"));
    s.queue.push_back(testMail(testAccount(server.port(), ""), "second"));
    QVERIFY(s.waitForDisconnects(2));
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0]["subject"].toString(), "first");
    QCOMPARE(messages[1]["subject"].toString(), "second");
    // One connection at a time: the second starts after the first has ended.
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect",
                                         "Start Sending", "Connected", "Sending Completed", "Disconnect"}));
}

void TestSendMail::incompleteEntriesDropped_data()
{
    // Each row empties one part of an otherwise valid mail.
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty subject") << "subject";
    QTest::newRow("empty body") << "body";
    QTest::newRow("no account") << "account";
    QTest::newRow("account without name") << "name";
    QTest::newRow("no address") << "addresses";
}

void TestSendMail::incompleteEntriesDropped()
{
    QFETCH(QString, fault);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    auto mail = testMail(testAccount(server.port(), ""));
    if (fault == "subject")
        mail->Subject.clear();
    else if (fault == "body")
        mail->Body.clear();
    else if (fault == "account")
        mail->Account.reset();
    else if (fault == "name")
        mail->Account->Name.clear();
    else
        mail->AddressList.clear();
    s.queue.push_back(std::move(mail));
    s.queue.push_back(testMail(testAccount(server.port(), ""), "after"));
    QVERIFY(s.waitForDisconnects(1));
    // An incomplete entry is dropped without any error line.
    QCOMPARE(s.logs.pageLines.filter("ERROR - "), QStringList());
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages()[0]["subject"].toString(), "after");
    // A single EHLO shows that the dropped entry opened no session and only "after" was sent.
    QCOMPARE(server.commands().count("EHLO"), 1);
}

void TestSendMail::addressWithLineBreakFails()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    s.queue.push_back(testMail(testAccount(server.port(), ""), "Test",
                               {"taro@example.test", "x@example.test>\r\nRCPT TO:<evil@example.test"}));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors().size(), 1);
    QVERIFY(s.errors()[0].startsWith(SendMailLabel + "A recipient address holds a line break"));
    // The mail is refused before any connection is made, so only the opening and closing words
    // appear.
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Disconnect"}));
    QTRY_VERIFY(!s.sender.Busy());
    // The server received nothing at all.
    QCOMPARE(server.commands(), QStringList());
}

void TestSendMail::logInsteadOfSend()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    // Each mail is written to the log page instead of going to a server.
    s.sender.SetLogInsteadOfSend(true);
    // Nothing goes to a server, so an account without a sender address still shows its mails.
    TAccount account = testAccount(server.port(), "");
    account.FromAddress.clear();
    auto mail = testMail(account, "件名", {"a@example.test", "b@example.test", "c@example.test"});
    mail->Body = "一行目\r\n二行目";
    QSignalSpy released(&s.sender, &TSendMail::entryReleased);
    s.queue.push_back(std::move(mail));
    QTRY_COMPARE(released.count(), 1);
    // The page shows the account name, only the first recipient, the subject and the body, and
    // then an empty line.
    QCOMPARE(s.logs.pageLines, (QStringList{"Account: テスト", "To: a@example.test", "Subject:\r\n件名",
                                            "Body:\r\n一行目\r\n二行目", ""}));
    QCOMPARE(server.connections(), 0);
}

// The end sends what was queued before it, in order, then takes nothing more.
void TestSendMail::shutdownSendsTheQueuedMailsFirst()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    for (const char *subject : {"first", "second", "third"})
        s.queue.push_back(testMail(testAccount(server.port(), ""), subject));
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    s.sender.Shutdown(10000);
    QVERIFY(finished.wait(10000));
    QVERIFY(s.sender.Stopping());
    QStringList subjects;
    for (const QJsonObject &message : server.messages())
        subjects << message["subject"].toString();
    QCOMPARE(subjects, QStringList({"first", "second", "third"}));
    QCOMPARE(s.errors(), QStringList());
    // The session that carried the queued mails was closed with QUIT before the shutdown finished.
    QCOMPARE(server.commands().last(), "QUIT");

    // After the shutdown a new mail stays in the queue and no connection is made.
    const int connections = server.connections();
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    // A mail is taken on the turn of the event loop after it was queued.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(s.queue.size(), size_t(1));
    QVERIFY(!s.sender.Busy());
    QCOMPARE(server.connections(), connections);
}

// Without a valid sender address a mail fails at once, with one line and no connection.
void TestSendMail::senderAddressRequired_data()
{
    QTest::addColumn<QString>("from");
    // Each row is a sender address that must be refused before connecting.
    QTest::newRow("none") << "";
    QTest::newRow("no @") << "rumbla";
    QTest::newRow("no local part") << "@example.jp";
    QTest::newRow("no domain") << "rumbla@";
    QTest::newRow("two @") << "rumbla@relay@example.jp";
    QTest::newRow("blank") << "rumbla relay@example.jp";
    QTest::newRow("angle brackets") << "<rumbla@example.jp>";
}

void TestSendMail::senderAddressRequired()
{
    QFETCH(QString, from);
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start());
    Sender s(FCa);
    TAccount account = testAccount(server.port(), "");
    account.FromAddress = from;
    QSignalSpy released(&s.sender, &TSendMail::entryReleased);
    s.queue.push_back(testMail(account));
    // The entry is released after its single error, without the server being contacted.
    QVERIFY(released.wait(10000));
    QCOMPARE(server.connections(), 0);
    const QStringList errors = s.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(SendMailLabel + QStringLiteral("The account has no valid sender address")),
             qPrintable(errors.first()));
}

// A server that never answers the QUIT after a refusal holds the next mail for 5 s at
// most, not for the whole reply limit.
void TestSendMail::unansweredQuitHoldsTheNextMailBriefly()
{
    SmtpTestServer server(FCerts.path());
    QVERIFY(server.start({"--refuse-rcpt", "bad@example.test", "--silent-quit"}));
    Sender s(FCa);  // replies may take a minute
    s.queue.push_back(testMail(testAccount(server.port(), ""), QStringLiteral("refused"),
                               {QStringLiteral("bad@example.test")}));
    // The next mail goes to a valid recipient and must arrive within 15 s despite the unanswered
    // QUIT.
    s.queue.push_back(testMail(testAccount(server.port(), ""), QStringLiteral("next")));
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, 15000);
    QCOMPARE(server.messages().first()["subject"].toString(), QStringLiteral("next"));
}

void TestSendMail::eventLoopRunsDuringDelivery()
{
    SmtpTestServer server(FCerts.path());
    // Each reply comes 0.15 s late, so the conversation lasts while the timer runs.
    QVERIFY(server.start({"--delay", "0.15"}));
    Sender s(FCa);
    s.queue.push_back(testMail(testAccount(server.port(), "")));
    // Waits until the sender is busy, so that the timer below starts during delivery.
    QVERIFY(QTest::qWaitFor([&] { return s.sender.Busy(); }, 2000));
    // A timer started now fires while the delayed conversation is still going on.
    QStringList order;
    // The timer can only fire in the event loop; if delivery blocked that loop, it would fire only
    // after "Disconnect".
    QTimer::singleShot(20, [&] { order << (s.infoWords().contains("Disconnect") ? "late" : "during delivery"); });
    QVERIFY(s.waitForDisconnects(1));
    QTRY_COMPARE(order, QStringList{"during delivery"});
    QCOMPARE(server.messages().size(), 1);
}

void TestSendMail::destroyedWhileSending()
{
    SmtpTestServer server(FCerts.path());
    // Replies delayed 0.5 s keep the conversation going long enough to destroy the sender in the
    // middle of it.
    QVERIFY(server.start({"--delay", "0.5"}));
    LogCapture logs;
    TMailQueue queue;
    SmtpTranscript transcript(logs.dir.filePath("SendMail.log"));
    // The sender is built directly on its own queue and log capture, so it can be destroyed while
    // sending.
    auto sender = std::make_unique<TSendMail>(queue);
    queue.push_back(testMail(testAccount(server.port(), "")));
    queue.back()->IdLogFile = &transcript;
    // Waits until the transcript is open and the connection made, so the reset below lands in the
    // middle of the mail.
    QVERIFY(QTest::qWaitFor([&] { return transcript.isOpen() && server.connections() == 1; }, 5000));
    // Destroying the sender must close the transcript, write exactly one error naming the
    // recipient, and leave nothing stored.
    sender.reset();
    QVERIFY(!transcript.isOpen());
    QCOMPARE(logs.errorLines().size(), 1);
    QVERIFY(logs.errorLines()[0].contains("TSendMailForm.Destroy:Sending to taro@example.test was cut off."));
    QCOMPARE(server.messages().size(), 0);
}

QTEST_MAIN(TestSendMail)

#include "tst_sendmail.moc"
