#include "mail/smtptranscript.h"
#include "sendmailfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <unistd.h>

namespace {

constexpr int ReplyLimitMs = 15000;
const QString Taro = QStringLiteral("taro@rumbla.test");
const QString Hanako = QStringLiteral("hanako@rumbla.test");
const QString Refused = QStringLiteral("refused@rumbla.test");  // refused for good by the test Postfix
const QString Busy = QStringLiteral("busy@rumbla.test");        // refused for now

const QRegularExpression SessionStart(QStringLiteral(R"(smtpd\[\d+\]: connect from )"));
const QRegularExpression SessionEnd(QStringLiteral(R"(smtpd\[\d+\]: disconnect from )"));
// What Postfix says of a client that breaks the protocol or the connection.
const QRegularExpression Complaint(
    QStringLiteral("warning:|fatal:|panic:|improper command pipelining|lost connection after|BDAT"));
// Postfix's warning on a wrong password, which one test gives on purpose.
const QRegularExpression LoginFailed(QStringLiteral("warning: .*: SASL [-A-Z0-9]+ authentication failed"));

} // namespace

// Delivery through a real Postfix (STARTTLS required, SASL through Dovecot, CHUNKING and
// PIPELINING announced) into a Maildir. Postfix's own log must hold no complaint.
class TestPostfix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void delivers_data();
    void delivers();
    void bdatFraming_data();
    void bdatFraming();
    void refusedRecipients_data();
    void refusedRecipients();
    void openSessionTakesOneRoundTrip_data();
    void openSessionTakesOneRoundTrip();
    void thousandRecipients();
    void wrongPasswordFails();

private:
    QStringList takeDelivered(int count, int limitMs = 30000);
    QStringList logLines() const;
    QString lastSessionEnd();

    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
    QProcess FPostfix;
    quint16 FPort = 0;
    QString FMaildir;
    QString FLog;
};

void TestPostfix::initTestCase()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("postfix", {"/usr/sbin"}).isEmpty()
        || QStandardPaths::findExecutable("dovecot", {"/usr/sbin"}).isEmpty())
        QSKIP("needs root with the postfix and dovecot-core packages");
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());

    FPostfix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FPostfix.start("/usr/bin/python3", {TEST_POSTFIX, "serve", FCerts.path(), SmtpTestServer::User,
                                        SmtpTestServer::Password});
    for (int i = 0; i < 3; ++i) {
        QVERIFY(QTest::qWaitFor([&] { return FPostfix.canReadLine() || FPostfix.state() == QProcess::NotRunning; },
                                60000));
        const QStringList line = QString::fromUtf8(FPostfix.readLine().trimmed()).split(' ');
        QCOMPARE(line.size(), 2);
        if (line[0] == "PORT")
            FPort = quint16(line[1].toUInt());
        else if (line[0] == "MAILDIR")
            FMaildir = line[1];
        else if (line[0] == "LOG")
            FLog = line[1];
    }
    QVERIFY(FPort != 0);
    QVERIFY(!FMaildir.isEmpty());
    QVERIFY(!FLog.isEmpty());
}

void TestPostfix::cleanupTestCase()
{
    // The helper stops Postfix and Dovecot and removes its folder once its input closes.
    FPostfix.closeWriteChannel();
    QVERIFY(FPostfix.state() == QProcess::NotRunning || FPostfix.waitForFinished(60000));
}

// Every session has ended in Postfix's log, and none drew a complaint.
void TestPostfix::cleanup()
{
    QVERIFY(QTest::qWaitFor([&] {
        const QStringList lines = logLines();
        return lines.filter(SessionStart).size() == lines.filter(SessionEnd).size();
    }, 30000));
    QStringList complaints = logLines().filter(Complaint);
    complaints.removeIf([](const QString &line) { return LoginFailed.match(line).hasMatch(); });
    QCOMPARE(complaints, QStringList());
}

QStringList TestPostfix::logLines() const
{
    QFile file(FLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The counts Postfix gives for the last session, once it has ended: "ehlo=2 ... bdat=1 ...".
QString TestPostfix::lastSessionEnd()
{
    QString end;
    const bool ended = QTest::qWaitFor([&] {
        const QStringList lines = logLines();
        if (lines.filter(SessionStart).size() != lines.filter(SessionEnd).size())
            return false;
        end = lines.filter(SessionEnd).value(lines.filter(SessionEnd).size() - 1);
        return true;
    }, 30000);
    return ended ? end : QString();
}

// The delivered files once there are count of them, taken out of the Maildir.
QStringList TestPostfix::takeDelivered(int count, int limitMs)
{
    QStringList paths;
    const bool arrived = QTest::qWaitFor([&] {
        paths.clear();
        for (const QFileInfo &file : QDir(FMaildir).entryInfoList(QDir::Files))
            paths << file.filePath();
        return paths.size() >= count;
    }, limitMs);
    if (!arrived)
        return {};
    QStringList texts;
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
        file.remove();
    }
    return texts;
}

void TestPostfix::delivers_data()
{
    QTest::addColumn<QString>("flags");
    QTest::newRow("AuthAuto, ISO-2022-JP, Base64") << "ssl auth auto";
    QTest::newRow("CRAM-MD5, UTF-8, 8bit") << "ssl auth cram utf8 8bit";
    QTest::newRow("PLAIN, ISO-2022-JP, 8bit") << "ssl auth plain 8bit";
}

void TestPostfix::delivers()
{
    QFETCH(QString, flags);
    Sender s(FCa, ReplyLimitMs);
    TAccount account = testAccount(FPort, flags);
    account.FromName = QStringLiteral("地震速報");
    auto mail = testMail(account, QuakeSubject, {Taro});
    mail->Body = QuakeLines.join("\r\n");
    s.queue.push_back(std::move(mail));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));
    QVERIFY2(lastSessionEnd().contains(" rcpt=1 bdat=1 "), qPrintable(lastSessionEnd()));

    const QStringList delivered = takeDelivered(1);
    QCOMPARE(delivered.size(), 1);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(delivered[0].toUtf8());
    file.close();
    const QJsonObject m = SmtpTestServer::parseMessageFile(file.fileName());
    QCOMPARE(m["subject"].toString(), QuakeSubject);
    // The Maildir keeps lines with LF alone; the wire form is checked against aiosmtpd.
    // Lines that begin with "." arrive as they were: BDAT sends no dot-stuffing.
    QCOMPARE(m["body"].toString().replace("\r\n", "\n"), QuakeLines.join("\n") + "\n");
    QCOMPARE(m["from_name"].toString(), account.FromName);
    // One address pair inside the list, built step by step: a braced list of one array
    // may be taken as a copy of that array, depending on the compiler.
    QJsonArray expectedTo;
    expectedTo.append(QJsonArray{"taro", Taro});
    QCOMPARE(m["to"].toArray(), expectedTo);
    // Postfix notes the authenticated TLS session in its Received line.
    QVERIFY2(m["raw"].toString().contains("with ESMTPSA"), qPrintable(m["raw"].toString().left(600)));
}

// The chunk's size is the message's byte count exactly, whatever it comes to: the rows
// differ by one byte each.
void TestPostfix::bdatFraming_data()
{
    QTest::addColumn<int>("padding");
    QTest::newRow("size n") << 0;
    QTest::newRow("size n + 1") << 1;
    QTest::newRow("size n + 2") << 2;
}

void TestPostfix::bdatFraming()
{
    QFETCH(int, padding);
    Sender s(FCa, ReplyLimitMs);
    SmtpTranscript transcript(s.logs.dir.filePath("SendMail.log"));
    const QString body = QuakeLines.join("\r\n") + QString(padding, QLatin1Char('x'));
    auto mail = testMail(testAccount(FPort, "ssl auth auto utf8 8bit"), QuakeSubject, {Taro});
    mail->Body = body;
    mail->IdLogFile = &transcript;
    s.queue.push_back(std::move(mail));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());

    QFile file(s.logs.dir.filePath("SendMail.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QRegularExpression bdat(QStringLiteral("<EOL>BDAT (\\d+) LAST<EOL>\\r$"));
    qsizetype at = -1;
    QRegularExpressionMatch match;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i) {
        match = bdat.match(QString::fromUtf8(lines[i]));
        if (match.hasMatch())
            at = i;
    }
    QVERIFY(at >= 0 && at + 1 < lines.size());
    // The next line is the chunk as it went out.
    QByteArray chunk = lines[at + 1].mid(lines[at + 1].indexOf(": ") + 2);
    chunk.chop(1);  // the transcript's own CR
    QVERIFY(chunk.startsWith("From: "));
    chunk.replace("<EOL>", "\r\n");
    QCOMPARE(match.captured(1).toLongLong(), chunk.size());
    QVERIFY(chunk.contains("\r\n.\r\n"));
    QVERIFY(!chunk.contains("\r\n..") && !chunk.endsWith(".\r\n"));

    const QStringList delivered = takeDelivered(1);
    QCOMPARE(delivered.size(), 1);
    QString text = delivered[0];
    QVERIFY2(text.endsWith("\n" + QuakeLines.mid(8).join("\n") + QString(padding, QLatin1Char('x')) + "\n"),
             qPrintable(text.right(200)));
}

void TestPostfix::refusedRecipients_data()
{
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("delivered");  // who got the mail
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("completed");      // the info line's words; empty: not sent

    const QString refusedLine = "TSendMailForm.SendMail:Recipient refused: refused@rumbla.test: 554 5.7.1 "
                                "<refused@rumbla.test>: Recipient address rejected: Access denied";
    const QString busyLine = "TSendMailForm.SendMail:Recipient refused: busy@rumbla.test: 450 4.2.1 "
                             "<busy@rumbla.test>: Recipient address rejected: Mailbox busy";
    QTest::newRow("refused for good, one of three") << QStringList{Taro, Refused, Hanako} << QStringList{Taro, Hanako}
                                                    << QStringList{refusedLine}
                                                    << "Sending Completed (2 of 3 recipients)";
    QTest::newRow("refused for now, one of three") << QStringList{Busy, Taro, Hanako} << QStringList{Taro, Hanako}
                                                   << QStringList{busyLine} << "Sending Completed (2 of 3 recipients)";
    // Postfix answers the chunk with an error and delivers nothing.
    QTest::newRow("all refused") << QStringList{Refused, Busy} << QStringList()
                                 << QStringList{refusedLine, busyLine, "TSendMailForm.SendMail:" + refusedLine.mid(refusedLine.indexOf("554"))}
                                 << QString();
}

void TestPostfix::refusedRecipients()
{
    QFETCH(QStringList, to);
    QFETCH(QStringList, delivered);
    QFETCH(QStringList, errors);
    QFETCH(QString, completed);
    Sender s(FCa, ReplyLimitMs);
    s.queue.push_back(testMail(testAccount(FPort, "ssl auth auto"), QStringLiteral("Test"), to));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), errors);
    const QStringList info = completed.isEmpty() ? QStringList{"Start Sending", "Connected", "Disconnect"}
                                                 : QStringList{"Start Sending", "Connected", completed, "Disconnect"};
    QCOMPARE(s.infoWords(), info);
    const QString counts = lastSessionEnd();
    QVERIFY2(counts.contains(QStringLiteral(" rcpt=%1/%2 ").arg(delivered.size()).arg(to.size())), qPrintable(counts));
    QVERIFY2(counts.contains(delivered.isEmpty() ? " bdat=0/1 " : " bdat=1 "), qPrintable(counts));
    QVERIFY2(counts.contains(" quit=1 "), qPrintable(counts));

    QStringList got;
    for (const QString &text : takeDelivered(delivered.size()))
        got << QRegularExpression(QStringLiteral("Delivered-To: (\\S+)")).match(text).captured(1);
    got.sort();
    delivered.sort();
    QCOMPARE(got, delivered);
    // Refused in the envelope, no message was queued: the Maildir stays empty.
    QCOMPARE(QDir(FMaildir).entryList(QDir::Files), QStringList());
}

void TestPostfix::openSessionTakesOneRoundTrip_data()
{
    QTest::addColumn<bool>("preOpened");
    QTest::addColumn<QStringList>("info");
    QTest::addColumn<QString>("counts");  // Postfix's count of the session's commands
    QTest::newRow("warm after a mail")
        << false
        << QStringList{"Start Sending", "Connected", "Sending Completed", "Start Sending", "Connected",
                       "Sending Completed", "Disconnect"}
        << " mail=2 rcpt=2 bdat=2 quit=1 ";
    QTest::newRow("opened ahead of the mail")
        << true << QStringList{"Opening Session", "Connected", "Start Sending", "Connected", "Sending Completed", "Disconnect"}
        << " mail=1 rcpt=1 bdat=1 quit=1 ";
}

// With CHUNKING the envelope and the message go in one flight and come back in one.
void TestPostfix::openSessionTakesOneRoundTrip()
{
    QFETCH(bool, preOpened);
    QFETCH(QStringList, info);
    QFETCH(QString, counts);
    FlightProxy proxy(FPort);
    Sender s(FCa, ReplyLimitMs);
    s.keepSessions(60000);
    const TAccount account = testAccount(proxy.port(), "ssl auth auto");
    const FlightProxy::Flights flights = flightsOnOpenSession(s, proxy, account, preOpened, {Taro});
    QCOMPARE(flights.client, 1);
    QCOMPARE(flights.server, 1);
    QSignalSpy finished(&s.sender, &TSendMail::shutdownFinished);
    s.sender.Shutdown(10000);
    QVERIFY(finished.wait(10000));
    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), info);
    const QString ended = lastSessionEnd();
    QVERIFY2(ended.contains(counts), qPrintable(ended));
    QCOMPARE(takeDelivered(preOpened ? 1 : 2).size(), preOpened ? 1 : 2);
}

// Postfix takes 1000 recipients in a transaction (smtpd_recipient_limit).
void TestPostfix::thousandRecipients()
{
    QStringList to;
    for (int i = 0; i < SmtpClient::MaxRecipients; ++i)
        to << QStringLiteral("r%1@rumbla.test").arg(i, 4, 10, QLatin1Char('0'));
    Sender s(FCa, ReplyLimitMs);
    s.queue.push_back(testMail(testAccount(FPort, "ssl auth auto"), QStringLiteral("Test"), to));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors(), QStringList());
    QCOMPARE(s.infoWords(), (QStringList{"Start Sending", "Connected", "Sending Completed", "Disconnect"}));
    const QString counts = lastSessionEnd();
    QVERIFY2(counts.contains(" mail=1 rcpt=1000 bdat=1 "), qPrintable(counts));
    QCOMPARE(takeDelivered(to.size(), 180000).size(), to.size());
}

void TestPostfix::wrongPasswordFails()
{
    Sender s(FCa, ReplyLimitMs);  // Dovecot answers a failed login after a pause
    TAccount account = testAccount(FPort, "ssl auth auto");
    account.Password = QStringLiteral("wrong");
    s.queue.push_back(testMail(account));
    QVERIFY(s.waitForDisconnects(1));
    QCOMPARE(s.errors().size(), 1);
    QVERIFY2(s.errors()[0].startsWith("TSendMailForm.SendMail:535"), qPrintable(s.errors()[0]));
    QVERIFY(!s.errors()[0].contains("wrong"));
}

QTEST_MAIN(TestPostfix)

#include "tst_postfix.moc"
