/*
 * Tests three parts of the SMTP client with Qt's table-driven tests. The first is the lines a
 * SaslExchange sends for AUTH and for each challenge after it. The second is how SmtpReplyReader
 * cuts arriving bytes into replies while it holds back unfinished ones. The third is how
 * dotStuffed prepares a message body for DATA. Each test method reads the rows of its _data method
 * through QFETCH and compares what the code produces with the row's expectation. The reader tests
 * feed the pieces in order and drain every complete reply after each piece, so a row also fixes
 * where one reply ends and the next begins.
 */
#include "mail/saslexchange.h"
#include "mail/smtpclient.h"
#include "mail/smtpreply.h"

#include <QTest>

// The client's lines of an AUTH exchange, the cutting of server bytes into replies and
// dot-stuffing, line by line.
class TestSmtpProtocol : public QObject
{
    Q_OBJECT
private slots:
    void saslExchange_data();
    void saslExchange();
    void replyReader_data();
    void replyReader();
    void replyReaderOversize();
    void dotStuffing_data();
    void dotStuffing();
};

// Each row expects the lines without line ends. A lone * is the line that cancels an AUTH
// exchange, and rows expect it whenever the server sends more 334 challenges than the mechanism
// has answers for.
void TestSmtpProtocol::saslExchange_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArrayList>("challenges");  // Base64 text of each 334 reply
    QTest::addColumn<QByteArrayList>("lines");        // AUTH command, then one answer per challenge

    // PLAIN puts its credentials on the AUTH line as an initial response, so the row has no
    // challenges and expects a single line.
    QTest::newRow("PLAIN, initial response") << "PLAIN" << "rumbla" << "s3cret-Pass" << QByteArrayList()
                                             << QByteArrayList{"AUTH PLAIN AHJ1bWJsYQBzM2NyZXQtUGFzcw=="};
    QTest::newRow("PLAIN, UTF-8 credentials") << "PLAIN" << "地震" << "パス" << QByteArrayList()
                                              << QByteArrayList{"AUTH PLAIN AOWcsOmchwDjg5Hjgrk="};
    QTest::newRow("LOGIN") << "LOGIN" << "rumbla" << "s3cret-Pass"
                           << QByteArrayList{"VXNlcm5hbWU6", "UGFzc3dvcmQ6"}
                           << QByteArrayList{"AUTH LOGIN", "cnVtYmxh", "czNjcmV0LVBhc3M="};
    // After its two answers, LOGIN meets a third 334 with * and not with a repeated answer.
    QTest::newRow("LOGIN, asked a third time") << "LOGIN" << "rumbla" << "s3cret-Pass"
                                               << QByteArrayList{"VXNlcm5hbWU6", "UGFzc3dvcmQ6", "VXNlcm5hbWU6"}
                                               << QByteArrayList{"AUTH LOGIN", "cnVtYmxh", "czNjcmV0LVBhc3M=", "*"};
    QTest::newRow("CRAM-MD5, RFC 2195 example")
        << "CRAM-MD5" << "tim" << "tanstaaftanstaaf"
        << QByteArrayList{"PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"}
        << QByteArrayList{"AUTH CRAM-MD5", "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"};
    // Even an empty challenge after PLAIN's initial response gets *, because PLAIN has sent
    // everything it has.
    QTest::newRow("PLAIN, challenged anyway") << "PLAIN" << "rumbla" << "s3cret-Pass" << QByteArrayList{""}
                                              << QByteArrayList{"AUTH PLAIN AHJ1bWJsYQBzM2NyZXQtUGFzcw==", "*"};
}

void TestSmtpProtocol::saslExchange()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArrayList, challenges);
    QFETCH(QByteArrayList, lines);

    // The command is taken before any answer, matching the order on the wire. Each challenge then
    // yields exactly one line, so sent ends up one entry longer than challenges; for LOGIN that is
    // 2 challenges and 3 lines.
    SaslExchange exchange(mechanism, user, password);
    QByteArrayList sent{exchange.command()};
    for (const QByteArray &challenge : challenges)
        sent << exchange.answer(challenge);
    QCOMPARE(sent, lines);
}

// raw holds each reply's bytes verbatim, line ends included. pending is compared with what the
// reader still holds after the last piece.
void TestSmtpProtocol::replyReader_data()
{
    QTest::addColumn<QByteArrayList>("pieces");    // bytes as they arrive
    QTest::addColumn<QStringList>("replies");      // "code|line|line..." per complete reply
    QTest::addColumn<QByteArrayList>("raw");       // each reply's bytes as received
    QTest::addColumn<QByteArray>("pending");       // bytes of an unfinished reply that are left

    QTest::newRow("one line") << QByteArrayList{"250 OK\r\n"} << QStringList{"250|OK"}
                              << QByteArrayList{"250 OK\r\n"} << QByteArray();
    QTest::newRow("split inside the code") << QByteArrayList{"2", "50 O", "K\r\n"} << QStringList{"250|OK"}
                                           << QByteArrayList{"250 OK\r\n"} << QByteArray();
    // A CR alone does not end the line. The reply comes out only when the LF arrives in the next
    // piece.
    QTest::newRow("split between CR and LF") << QByteArrayList{"354 Go ahead\r", "\n"}
                                             << QStringList{"354|Go ahead"}
                                             << QByteArrayList{"354 Go ahead\r\n"} << QByteArray();
    // Lines with '-' after the code are gathered into one reply, which ends at the line with a
    // space after the code. A line split across pieces, as PIPELINING is here, is joined before
    // its text is taken.
    QTest::newRow("multi-line in pieces")
        << QByteArrayList{"250-rumbla.test\r\n250-PIPE", "LINING\r", "\n250 8BITMIME\r\n"}
        << QStringList{"250|rumbla.test|PIPELINING|8BITMIME"}
        << QByteArrayList{"250-rumbla.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n"} << QByteArray();
    // One piece can hold several replies, which is why replyReader drains the reader in a loop
    // after each append.
    QTest::newRow("pipelined replies in one piece")
        << QByteArrayList{"250 2.1.0 OK\r\n550 5.1.1 Refused\r\n354 End data\r\n"}
        << QStringList{"250|2.1.0 OK", "550|5.1.1 Refused", "354|End data"}
        << QByteArrayList{"250 2.1.0 OK\r\n", "550 5.1.1 Refused\r\n", "354 End data\r\n"} << QByteArray();
    // A bare LF also ends a line, and raw keeps the LFs as they arrived.
    QTest::newRow("LF line ends") << QByteArrayList{"220-a\n220 b\n"} << QStringList{"220|a|b"}
                                  << QByteArrayList{"220-a\n220 b\n"} << QByteArray();
    // A line holding only the code still makes a reply, with empty text.
    QTest::newRow("code alone") << QByteArrayList{"250\r\n"} << QStringList{"250|"}
                                << QByteArrayList{"250\r\n"} << QByteArray();
    // When the lines of one reply carry different codes, the reply still comes out whole, but with
    // code 0.
    QTest::newRow("codes differ within a reply") << QByteArrayList{"250-a\r\n251 b\r\n"} << QStringList{"0|a|b"}
                                                 << QByteArrayList{"250-a\r\n251 b\r\n"} << QByteArray();
    // A line without a valid code is a reply of its own with code 0, and its text is what follows
    // the first four bytes: hello yields o.
    QTest::newRow("no code") << QByteArrayList{"hello\r\n250 OK\r\n"} << QStringList{"0|o", "250|OK"}
                             << QByteArrayList{"hello\r\n", "250 OK\r\n"} << QByteArray();
    // With no final line end nothing is returned, and every byte stays pending.
    QTest::newRow("unfinished reply") << QByteArrayList{"250-a\r\n250-b\r\n250 c"} << QStringList()
                                      << QByteArrayList() << QByteArray("250-a\r\n250-b\r\n250 c");
    // Bytes after a complete reply begin the next one and build up across pieces: 4 and then 21
    // leave 421 pending.
    QTest::newRow("one complete, one begun") << QByteArrayList{"221 Bye\r\n4", "21"} << QStringList{"221|Bye"}
                                             << QByteArrayList{"221 Bye\r\n"} << QByteArray("421");

    // A long multi-line reply arriving seven bytes at a time.
    QByteArray longReply;
    QStringList longLines;
    // The lines for 0 to 9 take 12 bytes each, those for 10 to 99 take 13, those for 100 to 999
    // take 14 and the rest take 15. With the final line that makes 43,899 bytes in 6,272 pieces.
    // replyReader also checks overflowed(), so the reader's limit must lie above that size.
    for (int i = 0; i < 3000; ++i) {
        longReply += QByteArray("250-line ") + QByteArray::number(i) + "\r\n";
        longLines << QStringLiteral("line %1").arg(i);
    }
    longReply += "250 end\r\n";
    QByteArrayList pieces;
    for (qsizetype i = 0; i < longReply.size(); i += 7)
        pieces << longReply.mid(i, 7);
    QTest::newRow("long reply in small pieces") << pieces << QStringList{"250|" + longLines.join('|') + "|end"}
                                                << QByteArrayList{longReply} << QByteArray();
}

void TestSmtpProtocol::replyReader()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, replies);
    QFETCH(QByteArrayList, raw);
    QFETCH(QByteArray, pending);

    SmtpReplyReader reader;
    QStringList got;
    QByteArrayList gotRaw;
    for (const QByteArray &piece : pieces) {
        reader.append(piece);
        // take() returns nothing once no complete reply is buffered, so this loop empties the
        // reader before the next piece is appended.
        while (const std::optional<SmtpReply> reply = reader.take()) {
            got << QString::number(reply->code) + '|' + reply->lines.join('|');
            gotRaw << reply->raw;
        }
    }
    QCOMPARE(got, replies);
    QCOMPARE(gotRaw, raw);
    QCOMPARE(reader.pending(), pending);
    // hasPendingBytes() must agree with pending(): it is true exactly when some bytes are held
    // back.
    QCOMPARE(reader.hasPendingBytes(), !pending.isEmpty());
    QVERIFY(!reader.overflowed());
}

// The first reply is taken first, so the bytes counted toward the limit are those of the
// unfinished reply alone.
void TestSmtpProtocol::replyReaderOversize()
{
    SmtpReplyReader reader;
    reader.append("250 OK\r\n");
    QVERIFY(reader.take());
    // Each append adds a 1,006-byte continuation line and never a final one, so take() finds
    // nothing and the buffer grows until overflowed() turns true.
    const QByteArray line = "250-" + QByteArray(1000, 'x') + "\r\n";
    while (!reader.overflowed()) {
        reader.append(line);
        QVERIFY(!reader.take());
        QVERIFY(reader.hasPendingBytes());
    }
    // Just past the limit: a reply that never ends, not a long conversation.
    SmtpReplyReader conversation;
    // These are 2,000 complete replies of 1,006 bytes each, about 2 MB in all. Each is taken as
    // soon as it is appended, so replies already taken do not count toward the limit.
    for (int i = 0; i < 2000; ++i) {
        conversation.append("250 " + QByteArray(1000, 'y') + "\r\n");
        QVERIFY(conversation.take());
        QVERIFY(!conversation.overflowed());
    }
}

// wire is the message as sent after DATA. A dot at the start of a line is doubled, and a line
// holding only a dot ends the data.
void TestSmtpProtocol::dotStuffing_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("plain lines") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n.\r\n");
    QTest::newRow("leading dot") << QByteArray(".a\r\n") << QByteArray("..a\r\n.\r\n");
    // A line holding only a dot in the body becomes .. so that it cannot end the data early.
    QTest::newRow("lone dot line") << QByteArray("a\r\n.\r\nb\r\n") << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    QTest::newRow("two dots") << QByteArray("..\r\n") << QByteArray("...\r\n.\r\n");
    QTest::newRow("dot inside a line") << QByteArray("a.b\r\n") << QByteArray("a.b\r\n.\r\n");
    // A message without a final line end gets CRLF added before the closing dot line, and its last
    // line is still stuffed.
    QTest::newRow("no final line end") << QByteArray("a\r\n.b") << QByteArray("a\r\n..b\r\n.\r\n");
    // A dot after a bare LF counts as starting a line and is doubled. One after a bare CR is left
    // as it is.
    QTest::newRow("dot after a bare LF") << QByteArray("a\n.b\r\n") << QByteArray("a\n..b\r\n.\r\n");
    QTest::newRow("dot after a bare CR") << QByteArray("a\r.b\r\n") << QByteArray("a\r.b\r\n.\r\n");
}

void TestSmtpProtocol::dotStuffing()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, wire);
    QCOMPARE(dotStuffed(message), wire);
}

QTEST_APPLESS_MAIN(TestSmtpProtocol)

#include "tst_smtpprotocol.moc"
