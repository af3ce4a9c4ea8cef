#include "mail/smtpenvelope.h"
#include "mail/smtpreply.h"
#include "mailfailuretext.h"

#include <QMetaEnum>
#include <QTest>

// The envelope's commands as they go out and what it makes of each reply, without a server.
class TestSmtpEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
};

namespace {

const QString From = QStringLiteral("a@example.jp");

SmtpReply replyOf(const QByteArray &line)
{
    SmtpReplyReader reader;
    reader.append(line + "\r\n");
    return *reader.take();
}

QString describe(const SmtpEnvelope::Result &result)
{
    return QString::fromLatin1(QMetaEnum::fromType<SmtpEnvelope::Outcome>().valueToKey(int(result.outcome)))
           + QLatin1Char(' ')
           + QString::fromLatin1(QMetaEnum::fromType<SmtpEnvelope::Next>().valueToKey(int(result.next)));
}

} // namespace

void TestSmtpEnvelope::replies_data()
{
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<bool>("body8Bit");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QByteArrayList>("replies");  // fed one by one
    QTest::addColumn<QByteArrayList>("writes");   // each write of the client: the first, then one per Write
    QTest::addColumn<QStringList>("results");     // "outcome next" per reply
    QTest::addColumn<QString>("failure");  // "kind stage: text"; empty when the mail may go

    const QStringList two{QStringLiteral("b@example.jp"), QStringLiteral("c@example.jp")};
    const QStringList three = two + QStringList{QStringLiteral("d@example.jp")};

    QTest::newRow("pipelined, 251 to RCPT accepted")
        << true << false << two << QByteArrayList{"250 ok", "250 ok", "251 forwarded", "354 go ahead"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\nDATA\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Accepted Wait", "Accepted Message"} << QString();
    QTest::newRow("one at a time, 8-bit body")
        << false << true << two << QByteArrayList{"250 ok", "251 forwarded", "250 ok", "354 go ahead"}
        << QByteArrayList{"MAIL FROM:<a@example.jp> BODY=8BITMIME\r\n", "RCPT TO:<b@example.jp>\r\n",
                          "RCPT TO:<c@example.jp>\r\n", "DATA\r\n"}
        << QStringList{"Accepted Write", "Accepted Write", "Accepted Write", "Accepted Message"} << QString();
    // A reply its command never gets: the replies are out of step, none that follows is trusted.
    QTest::newRow("251 to MAIL FROM drops the connection at once")
        << true << false << two << QByteArrayList{"251 odd", "250 ok"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\nDATA\r\n"}
        << QStringList{"Unexpected Drop", "Unexpected Drop"} << QStringLiteral("Permanent Other: Unexpected reply: 251 odd");
    QTest::newRow("one at a time, 354 to MAIL FROM")
        << false << false << two << QByteArrayList{"354 go ahead"} << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n"}
        << QStringList{"Unexpected Drop"} << QStringLiteral("Permanent Other: Unexpected reply: 354 go ahead");
    QTest::newRow("354 to RCPT after a refusal: the refusal stays the error")
        << true << false << two << QByteArrayList{"250 ok", "550 no such user", "354 go ahead"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\nDATA\r\n"}
        << QStringList{"Accepted Wait", "Refused5xx Wait", "Unexpected Drop"}
        << QStringLiteral("Permanent Recipient: 550 no such user");
    QTest::newRow("pipelined, the first refusal wins")
        << true << false << three
        << QByteArrayList{"250 ok", "450 mailbox busy", "550 no such user", "250 ok", "554 no valid recipients"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\n"
                          "RCPT TO:<d@example.jp>\r\nDATA\r\n"}
        << QStringList{"Accepted Wait", "Refused4xx Wait", "Refused5xx Wait", "Accepted Wait", "Refused5xx Quit"}
        << QStringLiteral("Transient Recipient: 450 mailbox busy");
    QTest::newRow("one at a time, a refused RCPT ends the envelope")
        << false << false << two << QByteArrayList{"250 ok", "550 no such user"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n", "RCPT TO:<b@example.jp>\r\n"}
        << QStringList{"Accepted Write", "Refused5xx Quit"}
        << QStringLiteral("Permanent Recipient: 550 no such user");
    QTest::newRow("one at a time, DATA refused")
        << false << false << two.mid(0, 1) << QByteArrayList{"250 ok", "250 ok", "451 try later"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n", "RCPT TO:<b@example.jp>\r\n", "DATA\r\n"}
        << QStringList{"Accepted Write", "Accepted Write", "Refused4xx Quit"}
        << QStringLiteral("Transient Other: 451 try later");
    QTest::newRow("250 to DATA, then a reply to nothing")
        << true << false << two.mid(0, 1) << QByteArrayList{"250 ok", "250 ok", "250 ok", "250 more"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nDATA\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Unexpected Drop", "Unexpected Drop"}
        << QStringLiteral("Permanent Other: Unexpected reply: 250 ok");
    QTest::newRow("421 after a refusal closes")
        << true << false << two << QByteArrayList{"550 no", "421 closing"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\nDATA\r\n"}
        << QStringList{"Refused5xx Wait", "Refused4xx Close"} << QStringLiteral("Transient Other: 421 closing");
    QTest::newRow("one at a time, MAIL FROM refused")
        << false << false << two << QByteArrayList{"553 sender refused"} << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n"}
        << QStringList{"Refused5xx Quit"} << QStringLiteral("Permanent Sender: 553 sender refused");
}

void TestSmtpEnvelope::replies()
{
    QFETCH(bool, pipelining);
    QFETCH(bool, body8Bit);
    QFETCH(QStringList, recipients);
    QFETCH(QByteArrayList, replies);
    QFETCH(QByteArrayList, writes);
    QFETCH(QStringList, results);
    QFETCH(QString, failure);

    SmtpEnvelope envelope(From, recipients, body8Bit, pipelining);
    QByteArrayList written{envelope.takeCommands()};
    QStringList got;
    for (const QByteArray &reply : replies) {
        const SmtpEnvelope::Result result = envelope.take(replyOf(reply));
        got << describe(result);
        if (result.next == SmtpEnvelope::Next::Write)
            written << envelope.takeCommands();
    }
    QCOMPARE(written, writes);
    QCOMPARE(got, results);
    QCOMPARE(describeFailure(envelope.failure()), failure);
    // Nothing is left to go out once the envelope has ended.
    QCOMPARE(envelope.takeCommands(), QByteArray());
}

QTEST_APPLESS_MAIN(TestSmtpEnvelope)

#include "tst_smtpenvelope.moc"
