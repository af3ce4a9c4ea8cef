/*
 * Drives an SmtpEnvelope through table-driven rows with no server. Each row sets pipelining, an
 * 8-bit body, DATA or BDAT, the recipients and the reply lines to feed in. The test takes the
 * envelope's first commands, feeds each reply through take, and collects further commands only
 * when a result asks for Write. It then checks the writes, the outcome and next step per reply,
 * the described failure, the refusals and the deferred recipients against the row. Replies are
 * parsed with SmtpReplyReader and results are named through QMetaEnum, so the rows read as plain
 * text.
 */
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
    // QTest runs replies() once for each row that replies_data() adds, with the row's columns
    // fetched by name.
    void replies_data();
    void replies();
};

namespace {

// Every expected MAIL FROM line in the rows spells this sender.
const QString From = QStringLiteral("a@example.jp");

// Adds the CRLF so the single line forms a whole reply, then dereferences what take returns
// without a check, so each row's reply must be one complete line.
SmtpReply replyOf(const QByteArray &line)
{
    SmtpReplyReader reader;
    reader.append(line + "\r\n");
    return *reader.take();
}

// Turns a result into text such as "Accepted Wait" from the enum key names, which
// QMetaEnum::fromType only has when both enums are registered with Qt's meta-object system.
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
    QTest::addColumn<int>("chunkSize");           // BDAT with a chunk of that size; -1: DATA
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QByteArrayList>("replies");  // fed one by one
    QTest::addColumn<QByteArrayList>("writes");   // each write of the client: the first, then one per Write
    QTest::addColumn<QStringList>("results");     // "outcome next" per reply
    QTest::addColumn<QString>("failure");         // "kind stage: text"; empty when the mail may go
    QTest::addColumn<QStringList>("refused");     // "address reply" per refused recipient
    QTest::addColumn<QStringList>("deferred");    // put off to the next transaction

    // flightOfTwo and flightOfThree are the pipelined first write before DATA or BDAT, and rows
    // append the last command themselves.
    const QStringList two{QStringLiteral("b@example.jp"), QStringLiteral("c@example.jp")};
    const QStringList three = two + QStringList{QStringLiteral("d@example.jp")};
    const QByteArray flightOfTwo = "MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nRCPT TO:<c@example.jp>\r\n";
    const QByteArray flightOfThree = flightOfTwo + "RCPT TO:<d@example.jp>\r\n";

    // Pipelined, every command goes in one write, so every reply but the last gets Wait; 251
    // counts as accepted just like 250.
    QTest::newRow("pipelined, 251 to RCPT accepted")
        << true << false << -1 << two << QByteArrayList{"250 ok", "250 ok", "251 forwarded", "354 go ahead"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Accepted Wait", "Accepted Message"} << QString()
        << QStringList() << QStringList();
    // Without pipelining, each accepted reply releases the next command with Write, so written
    // gets one entry per command; the 8-bit body adds BODY=8BITMIME to MAIL FROM.
    QTest::newRow("one at a time, 8-bit body")
        << false << true << -1 << two << QByteArrayList{"250 ok", "251 forwarded", "250 ok", "354 go ahead"}
        << QByteArrayList{"MAIL FROM:<a@example.jp> BODY=8BITMIME\r\n", "RCPT TO:<b@example.jp>\r\n",
                          "RCPT TO:<c@example.jp>\r\n", "DATA\r\n"}
        << QStringList{"Accepted Write", "Accepted Write", "Accepted Write", "Accepted Message"} << QString()
        << QStringList() << QStringList();
    // A reply its command never gets: the replies are out of step, none that follows is trusted.
    QTest::newRow("251 to MAIL FROM drops the connection at once")
        << true << false << -1 << two << QByteArrayList{"251 odd", "250 ok"} << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Unexpected Drop", "Unexpected Drop"} << QStringLiteral("Permanent Other: Unexpected reply: 251 odd")
        << QStringList() << QStringList();
    // 354 is only a reply to DATA, so getting it for MAIL FROM drops with a Permanent Other
    // failure that quotes the reply.
    QTest::newRow("one at a time, 354 to MAIL FROM")
        << false << false << -1 << two << QByteArrayList{"354 go ahead"} << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n"}
        << QStringList{"Unexpected Drop"} << QStringLiteral("Permanent Other: Unexpected reply: 354 go ahead")
        << QStringList() << QStringList();
    // The 550 to the first RCPT stays in the refusals even though the stray 354 to the second RCPT
    // then fails the whole mail.
    QTest::newRow("354 to RCPT after a refusal")
        << true << false << -1 << two << QByteArrayList{"250 ok", "550 no such user", "354 go ahead"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"} << QStringList{"Accepted Wait", "Refused5xx Wait", "Unexpected Drop"}
        << QStringLiteral("Permanent Other: Unexpected reply: 354 go ahead")
        << QStringList{"b@example.jp 550 no such user"} << QStringList();
    // Refused recipients do not sink the mail: the others get it.
    QTest::newRow("pipelined, two of three refused")
        << true << false << -1 << three
        << QByteArrayList{"250 ok", "450 mailbox busy", "550 no such user", "250 ok", "354 go ahead"}
        << QByteArrayList{flightOfThree + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Refused4xx Wait", "Refused5xx Wait", "Accepted Wait", "Accepted Message"}
        << QString() << QStringList{"b@example.jp 450 mailbox busy", "c@example.jp 550 no such user"} << QStringList();
    // With every recipient refused, the failure is built from the first refusal, so 450 makes it
    // Transient even though the second was 550; the 554 to DATA then gives Quit.
    QTest::newRow("pipelined, all refused: the first refusal is the error")
        << true << false << -1 << two << QByteArrayList{"250 ok", "450 mailbox busy", "550 no such user", "554 no valid recipients"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Refused4xx Wait", "Refused5xx Wait", "Refused5xx Quit"}
        << QStringLiteral("Transient Recipient: 450 mailbox busy")
        << QStringList{"b@example.jp 450 mailbox busy", "c@example.jp 550 no such user"} << QStringList();
    // DATA is answered 354 although no recipient was accepted, so the result is Accepted but the
    // next step is Drop.
    QTest::newRow("pipelined, all refused, 354 anyway: drop")
        << true << false << -1 << two << QByteArrayList{"250 ok", "550 no", "550 no", "354 go ahead"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Refused5xx Wait", "Refused5xx Wait", "Accepted Drop"}
        << QStringLiteral("Permanent Recipient: 550 no") << QStringList{"b@example.jp 550 no", "c@example.jp 550 no"}
        << QStringList();
    // One refusal among accepted recipients keeps the next step at Write, and the mail still goes
    // to the rest.
    QTest::newRow("one at a time, a refused RCPT among others")
        << false << false << -1 << two << QByteArrayList{"250 ok", "550 no such user", "250 ok", "354 go ahead"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n", "RCPT TO:<b@example.jp>\r\n", "RCPT TO:<c@example.jp>\r\n",
                          "DATA\r\n"}
        << QStringList{"Accepted Write", "Refused5xx Write", "Accepted Write", "Accepted Message"} << QString()
        << QStringList{"b@example.jp 550 no such user"} << QStringList();
    // When the last RCPT leaves nobody accepted, the envelope writes RSET in place of DATA, and
    // its 250 ends the envelope with Quit.
    QTest::newRow("one at a time, all refused: RSET instead of DATA")
        << false << false << -1 << two << QByteArrayList{"250 ok", "550 no such user", "550 no such user", "250 reset"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n", "RCPT TO:<b@example.jp>\r\n", "RCPT TO:<c@example.jp>\r\n",
                          "RSET\r\n"}
        << QStringList{"Accepted Write", "Refused5xx Write", "Refused5xx Write", "Accepted Quit"}
        << QStringLiteral("Permanent Recipient: 550 no such user")
        << QStringList{"b@example.jp 550 no such user", "c@example.jp 550 no such user"} << QStringList();
    // A 4xx to DATA gives a Transient Other failure and Quit; two.mid(0, 1) keeps only the first
    // recipient.
    QTest::newRow("one at a time, DATA refused")
        << false << false << -1 << two.mid(0, 1) << QByteArrayList{"250 ok", "250 ok", "451 try later"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n", "RCPT TO:<b@example.jp>\r\n", "DATA\r\n"}
        << QStringList{"Accepted Write", "Accepted Write", "Refused4xx Quit"}
        << QStringLiteral("Transient Other: 451 try later") << QStringList() << QStringList();
    // 250 where DATA needs 354 is unexpected; once out of step every later reply is Unexpected
    // too, and the failure keeps the first one.
    QTest::newRow("250 to DATA, then a reply to nothing")
        << true << false << -1 << two.mid(0, 1) << QByteArrayList{"250 ok", "250 ok", "250 ok", "250 more"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nDATA\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Unexpected Drop", "Unexpected Drop"}
        << QStringLiteral("Permanent Other: Unexpected reply: 250 ok") << QStringList() << QStringList();
    // The 550 answers MAIL FROM, so nothing enters the refusals, and the 421 that follows sets the
    // failure to Transient Other and the next step to Close.
    QTest::newRow("421 after a refusal closes")
        << true << false << -1 << two << QByteArrayList{"550 no", "421 closing"} << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Refused5xx Wait", "Refused4xx Close"} << QStringLiteral("Transient Other: 421 closing")
        << QStringList() << QStringList();
    // Without pipelining, a refused MAIL FROM ends at once with Quit, and no RCPT is ever written.
    QTest::newRow("one at a time, MAIL FROM refused")
        << false << false << -1 << two << QByteArrayList{"553 sender refused"} << QByteArrayList{"MAIL FROM:<a@example.jp>\r\n"}
        << QStringList{"Refused5xx Quit"} << QStringLiteral("Permanent Sender: 553 sender refused") << QStringList()
        << QStringList();
    // The recipients' 503 answers the missing sender, not the addresses.
    QTest::newRow("pipelined, MAIL FROM refused")
        << true << false << -1 << two << QByteArrayList{"553 sender refused", "503 need MAIL", "503 need MAIL", "503 need MAIL"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Refused5xx Wait", "Refused5xx Wait", "Refused5xx Wait", "Refused5xx Quit"}
        << QStringLiteral("Permanent Sender: 553 sender refused") << QStringList() << QStringList();
    // BDAT: the whole transaction in one flight, the chunk's reply is the message's.
    QTest::newRow("BDAT, one of two refused")
        << true << true << 1234 << two << QByteArrayList{"250 ok", "550 no such user", "250 ok", "250 queued"}
        << QByteArrayList{"MAIL FROM:<a@example.jp> BODY=8BITMIME\r\nRCPT TO:<b@example.jp>\r\n"
                          "RCPT TO:<c@example.jp>\r\nBDAT 1234 LAST\r\n"}
        << QStringList{"Accepted Wait", "Refused5xx Wait", "Accepted Wait", "Accepted Delivered"} << QString()
        << QStringList{"b@example.jp 550 no such user"} << QStringList();
    // The 554 answers the BDAT chunk; the failure still comes from the first RCPT refusal, 550, so
    // it is Permanent.
    QTest::newRow("BDAT, all refused")
        << true << false << 7 << two << QByteArrayList{"250 ok", "550 no such user", "450 busy", "554 no valid recipients"}
        << QByteArrayList{flightOfTwo + "BDAT 7 LAST\r\n"}
        << QStringList{"Accepted Wait", "Refused5xx Wait", "Refused4xx Wait", "Refused5xx Quit"}
        << QStringLiteral("Permanent Recipient: 550 no such user")
        << QStringList{"b@example.jp 550 no such user", "c@example.jp 450 busy"} << QStringList();
    // With BDAT the chunk's reply stands for the message, so 552 gives Permanent Other and Quit.
    QTest::newRow("BDAT, message refused")
        << true << false << 7 << two.mid(0, 1) << QByteArrayList{"250 ok", "250 ok", "552 too big"}
        << QByteArrayList{"MAIL FROM:<a@example.jp>\r\nRCPT TO:<b@example.jp>\r\nBDAT 7 LAST\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Refused5xx Quit"} << QStringLiteral("Permanent Other: 552 too big")
        << QStringList() << QStringList();
    // 452: too many recipients for this transaction, not a refusal of the address.
    QTest::newRow("452 puts recipients off")
        << true << false << -1 << three << QByteArrayList{"250 ok", "250 ok", "452 too many", "452 too many", "354 go ahead"}
        << QByteArrayList{flightOfThree + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Accepted Wait", "Refused4xx Wait", "Refused4xx Wait", "Accepted Message"}
        << QString() << QStringList() << QStringList{"c@example.jp", "d@example.jp"};
    // Unlike the row above, where one accepted recipient lets 452 put the rest off, here nobody is
    // accepted, so the 452s are recorded as refusals and nothing is deferred.
    QTest::newRow("452 with none accepted refuses")
        << true << false << -1 << two << QByteArrayList{"250 ok", "452 too many", "452 too many", "554 no valid recipients"}
        << QByteArrayList{flightOfTwo + "DATA\r\n"}
        << QStringList{"Accepted Wait", "Refused4xx Wait", "Refused4xx Wait", "Refused5xx Quit"}
        << QStringLiteral("Transient Recipient: 452 too many")
        << QStringList{"b@example.jp 452 too many", "c@example.jp 452 too many"} << QStringList();
}

void TestSmtpEnvelope::replies()
{
    QFETCH(bool, pipelining);
    QFETCH(bool, body8Bit);
    QFETCH(int, chunkSize);
    QFETCH(QStringList, recipients);
    QFETCH(QByteArrayList, replies);
    QFETCH(QByteArrayList, writes);
    QFETCH(QStringList, results);
    QFETCH(QString, failure);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, deferred);

    // A chunkSize of -1 becomes nullopt, which selects DATA; any other value selects BDAT with
    // that size.
    SmtpEnvelope envelope(From, recipients, body8Bit, pipelining,
                          chunkSize < 0 ? std::nullopt : std::optional<qsizetype>(chunkSize));
    // The first write is taken before any reply, matching the first entry of writes.
    QByteArrayList written{envelope.takeCommands()};
    QStringList got;
    for (const QByteArray &reply : replies) {
        const SmtpEnvelope::Result result = envelope.take(replyOf(reply));
        got << describe(result);
        // Wait means the commands are already out, so pipelined rows gather a single write, while
        // each Write adds one more.
        if (result.next == SmtpEnvelope::Next::Write)
            written << envelope.takeCommands();
    }
    QCOMPARE(written, writes);
    QCOMPARE(got, results);
    // describeFailure turns the failure into "kind stage: text", which is compared to the row's
    // failure column.
    QCOMPARE(describeFailure(envelope.failure()), failure);
    QStringList gotRefused;
    // Each refusal becomes "address reply" in the order the envelope recorded it.
    for (const SmtpRefusal &refusal : envelope.refusals())
        gotRefused << refusal.address + QLatin1Char(' ') + refusal.reply;
    QCOMPARE(gotRefused, refused);
    // Only recipients that got 452 while another was accepted show up here.
    QCOMPARE(envelope.deferred(), deferred);
    // Nothing is left to go out once the envelope has ended.
    QCOMPARE(envelope.takeCommands(), QByteArray());
}

// QTEST_APPLESS_MAIN builds no application object, since the envelope is driven by direct calls
// and needs no event loop.
QTEST_APPLESS_MAIN(TestSmtpEnvelope)

#include "tst_smtpenvelope.moc"
