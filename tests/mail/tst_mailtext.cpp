/*
 * Data-driven Qt tests of how mail text is encoded. charsetBytes checks encodeMailText's output as
 * hex and, for ISO-2022-JP, that Qt's decoder reads it back without error. headerField and
 * displayName fill a MailHeaderField named Subject with appendText or appendPhrase and pass its
 * bytes to checkField. checkField checks the folding and decodes each encoded word on its own.
 * messageReadElsewhere builds a whole message with buildMailMessage, writes it to a file and
 * compares what SmtpTestServer::parseMessageFile reports. Each test reads its row with QFETCH, so
 * the column names and types must match those its _data method adds.
 */
#include "smtptestserver.h"

#include "mail/mailcharset.h"
#include "mail/mailheader.h"
#include "mail/mailmessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

class TestMailText : public QObject
{
    Q_OBJECT
private slots:
    void charsetBytes_data();
    void charsetBytes();
    void headerField_data();
    void headerField();
    void displayName_data();
    void displayName();
    void messageReadElsewhere_data();
    void messageReadElsewhere();
};

namespace {

// Lone surrogates and pairs, as QString literals cannot hold the lone ones.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    // Each unit becomes one QChar as given, so a lone surrogate stays lone and two units stay a
    // pair.
    for (const char16_t unit : list)
        text += QChar(unit);
    return text;
}

// One emoji outside the BMP, so two UTF-16 units; rows put it right after a lone high surrogate.
const QString grinning = QStringLiteral("😀");

} // namespace

void TestMailText::charsetBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    // Compared with bytes.toHex(), which gives lowercase digits, so rows must be written in
    // lowercase.
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("ASCII") << "ABC" << false << QByteArray("414243");
    QTest::newRow("kanji ends in ASCII") << "地震" << false << QByteArray("1b2442434f3f4c1b2842");
    QTest::newRow("kanji then ASCII") << "地A" << false << QByteArray("1b2442434f1b284241");
    QTest::newRow("wave dash") << "\u301C" << false << QByteArray("1b244221411b2842");
    QTest::newRow("minus sign") << "\u2212" << false << QByteArray("1b2442215d1b2842");
    QTest::newRow("em dash") << "\u2014" << false << QByteArray("1b2442213d1b2842");
    QTest::newRow("double vertical line") << "\u2016" << false << QByteArray("1b244221421b2842");
    QTest::newRow("half-width katakana") << "ｶﾞｷﾞｱ｡" << false << QByteArray("1b2442252c252e252221231b2842");
    QTest::newRow("lone sound mark") << "ﾞ" << false << QByteArray("1b2442212b1b2842");
    QTest::newRow("NEC circled digit") << "①" << false << QByteArray("1b2442222e1b2842");
    QTest::newRow("IBM kanji") << "髙" << false << QByteArray("1b2442222e1b2842");
    // The pair counts once: the bytes between the escapes are one unit long, not the two units of
    // the "two emoji" row.
    QTest::newRow("emoji is one character") << "a😀b" << false << QByteArray("611b2442222e1b284262");
    QTest::newRow("escape character") << "a\x1b(Jb" << false << QByteArray("611b2442222e1b2842284a62");
    // With utf8 true only the hex is compared; the decoder round trip further down is skipped.
    QTest::newRow("UTF-8") << "地震①" << true << QByteArray("e59cb0e99c87e291a0");
    QTest::newRow("a run the charset lacks") << "髙﨑𠮷😀沖" << false
                                            << QByteArray("1b2442222e222e222e222e322d1b2842");
    QTest::newRow("two emoji between ASCII") << "a😀😀b" << false << QByteArray("611b2442222e222e1b284262");
    // The lone surrogate and the pair that follows it each give one unit, so this row matches "two
    // emoji between ASCII".
    QTest::newRow("lone high surrogate before a pair") << "a" + units({0xD800}) + grinning + "b" << false
                                                       << QByteArray("611b2442222e222e1b284262");
    QTest::newRow("lone high surrogate before ASCII") << units({0xD800}) + "x" << false
                                                      << QByteArray("1b2442222e1b284278");
    QTest::newRow("lone low surrogate") << units({0xDC00, 0xDC00}) + "x" << false
                                        << QByteArray("1b2442222e222e1b284278");
    // A high surrogate with nothing after it is still written out and not dropped.
    QTest::newRow("high surrogate at the end") << "x" + units({0xD83D}) << false
                                               << QByteArray("781b2442222e1b2842");
    QTest::newRow("the converter's own stand-in byte") << "a\x1a" << false << QByteArray("611b2442222e1b2842");
    QTest::newRow("U+011B is no escape") << "\u011B" << false << QByteArray("1b2442222e1b2842");
}

void TestMailText::charsetBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, hex);
    const QByteArray bytes = encodeMailText(text, utf8);
    QCOMPARE(bytes.toHex(), hex);
    if (!utf8) {
        QStringDecoder decoder("ISO-2022-JP");
        const QString decoded = decoder.decode(bytes);
        QVERIFY(!decoder.hasError());
        // The result is compared with mailCharsetText rather than text, because characters the
        // charset lacks do not decode back to themselves.
        QCOMPARE(decoded, mailCharsetText(text, false));
    }
}

void TestMailText::headerField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("decoded");

    // Long enough that its encoded form cannot fit on one line, so folding across several words is
    // exercised.
    const QString quake = QStringLiteral("(Test)地震 三陸沖 M7.2 最大:5弱 猶予:91秒 岩手県沿岸北部 岩手県沿岸南部 宮城県北部");
    QTest::newRow("short ASCII stays plain") << "Test" << false << "Test";
    QTest::newRow("long Japanese, ISO-2022-JP") << quake << false << quake;
    QTest::newRow("long Japanese, UTF-8") << quake << true << quake;
    // With no blank to fold at and 129 characters after the name, the row passes only if the value
    // is split into words that checkField joins back.
    QTest::newRow("long ASCII without blanks") << QString(120, 'x') << false << QString(120, 'x');
    // The value must come back literally and must not be read as an encoded word.
    QTest::newRow("encoded-word lookalike") << "=?UTF-8?B?eA==?=" << true << "=?UTF-8?B?eA==?=";
    // CR and LF each become a blank, so "a\r\nB" gives "a  B" and the text cannot start a Bcc line
    // of its own.
    QTest::newRow("line breaks become blanks") << "a\r\nBcc: x@example.test\nc" << false
                                               << "a  Bcc: x@example.test c";
    QTest::newRow("surrogate pairs kept whole") << QString(30, QChar(' ')).replace(" ", "😀") << true
                                                << QString(30, QChar(' ')).replace(" ", "😀");
    // A lone high surrogate before each pair: no word may end inside a pair.
    const QString lonePairs = QString(30, QChar(' ')).replace(" ", units({0xD800}) + grinning);
    // In UTF-8 each lone surrogate comes back as "?" while the pair after it stays whole.
    QTest::newRow("lone surrogates before pairs, UTF-8") << lonePairs << true
                                                         << QString(30, QChar(' ')).replace(" ", "?" + grinning);
    // In ISO-2022-JP the lone surrogate and the pair each become one U+3013, so 30 repeats give
    // 60.
    QTest::newRow("lone surrogates before pairs, ISO-2022-JP") << lonePairs << false << QString(60, QChar(0x3013));
    QTest::newRow("a run the charset lacks") << "髙﨑𠮷😀沖" << false << "〓〓〓〓沖";
    // Each "ｶﾞ" decodes to one full-width U+30AC, so no word break falls between the letter and
    // its sound mark.
    QTest::newRow("half-width sound marks stay joined") << QString(20, QChar(' ')).replace(" ", "ｶﾞ") << false
                                                        << QString(20, QChar(0x30AC));
}

namespace {

// Checks the folding of a field and undoes its encoding word by word: each word must
// stand on its own. A quoted string is unquoted.
void checkField(const QByteArray &bytes, bool utf8, const QString &decoded)
{
    QVERIFY(bytes.endsWith("\r\n"));
    // Splitting on LF leaves a CR on every line except the last, which the loop strips before
    // measuring.
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    QVERIFY(lines.first().startsWith("Subject:"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = i + 1 < lines.size() ? lines[i].chopped(1) : lines[i];
        // The 78-character limit excludes the CRLF.
        QVERIFY2(line.size() <= 78, line.constData());
        QVERIFY(!line.contains('\r'));
        // Any line after the first must start with a blank, or it would not be a continuation of
        // the field.
        QVERIFY(i == 0 || line.startsWith(' '));
    }

    // mid(8) drops "Subject:"; removing CRLF plus blank unfolds the field.
    QString unfolded = QString::fromLatin1(bytes.mid(8).chopped(2)).remove("\r\n ");
    if (unfolded.startsWith(' '))
        unfolded.remove(0, 1);
    if (unfolded.startsWith('"')) {
        static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
        QVERIFY(unfolded.endsWith('"'));
        // The quotes are stripped and each backslash pair is replaced by the character it escapes.
        QCOMPARE(unfolded.mid(1, unfolded.size() - 2).replace(escape, QStringLiteral("\\1")), decoded);
        return;
    }
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?B\\?([^?]*)\\?="));
    QString result;
    qsizetype at = 0;
    for (auto it = word.globalMatch(unfolded); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A single encoded word may be at most 75 characters.
        QVERIFY(m.capturedLength() <= 75);
        QCOMPARE(m.captured(1), utf8 ? "UTF-8" : "ISO-2022-JP");
        // Blanks between words are dropped, since blanks that separate adjacent encoded words are
        // not part of the text.
        result += unfolded.mid(at, m.capturedStart() - at).remove(' ');
        const QByteArray payload = QByteArray::fromBase64(m.captured(2).toLatin1());
        if (!utf8 && payload.contains('\x1b'))
            QCOMPARE(payload.mid(payload.lastIndexOf('\x1b'), 3), QByteArray("\x1b(B"));
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        result += decoder.decode(payload);
        QVERIFY(!decoder.hasError());
        at = m.capturedEnd();
    }
    // Any plain text after the last encoded word is appended unchanged.
    result += unfolded.mid(at);
    QCOMPARE(result, decoded);
}

} // namespace

void TestMailText::headerField()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(QString, decoded);

    // The second argument selects UTF-8 or ISO-2022-JP for any encoded words.
    MailHeaderField field("Subject", utf8);
    field.appendText(text);
    checkField(field.bytes(), utf8, decoded);
}

void TestMailText::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("form");  // how it goes out: atom, quoted or encoded

    QTest::newRow("atoms") << "Rumbla relay" << false << QByteArray("atom");
    QTest::newRow("Japanese") << "地震速報 受信機" << false << QByteArray("encoded");
    // The comma forces the quoted form; the name has no character that needs encoding.
    QTest::newRow("quoted") << "Rumbla, relay" << true << QByteArray("quoted");
    // "Subject: " and the quoted form: 9 + 69 characters fill the first line, 1 + 77 any other.
    QTest::newRow("quoted, fills the first line") << "a\"" + QString(64, 'b') << false << QByteArray("quoted");
    // With 65 b's the quoted form is 70 characters, too long for the 69 left on the first line, so
    // it moves to the next line.
    QTest::newRow("quoted, on the next line") << "a\"" + QString(65, 'b') << false << QByteArray("quoted");
    QTest::newRow("quoted, fills the next line") << "a\"" + QString(72, 'b') << false << QByteArray("quoted");
    // With 73 b's the escaped name plus quotes is 78 characters, one more than the 77 a
    // continuation line holds, so the name is encoded instead.
    QTest::newRow("quoted, longer than a line") << "a\"" + QString(73, 'b') << false << QByteArray("encoded");
    // Escaping turns 70 quotes into 140 characters, more than a line holds.
    QTest::newRow("escapes double its length") << QString(70, '"') << false << QByteArray("encoded");
    QTest::newRow("backslashes, UTF-8") << QString(60, '\\') << true << QByteArray("encoded");
}

void TestMailText::displayName()
{
    QFETCH(QString, name);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, form);

    MailHeaderField field("Subject", utf8);
    field.appendPhrase(name);
    const QByteArray bytes = field.bytes();
    // After "Subject:" is dropped and the field unfolded, the first character tells which form was
    // used.
    const QByteArray value = bytes.mid(8).replace("\r\n", "").trimmed();
    QCOMPARE(value.startsWith('"') ? QByteArray("quoted") : value.startsWith("=?") ? QByteArray("encoded")
                                                                                    : QByteArray("atom"),
             form);
    checkField(bytes, utf8, name);
}

void TestMailText::messageReadElsewhere_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expectedText");  // subject and body as they arrive

    const QString run = QStringLiteral("髙﨑𠮷😀沖");
    // expectedText applies to both subject and body; when it is empty, both must come back
    // unchanged.
    QTest::newRow("a run the charset lacks") << false << "震源" << "a@example.test" << run << run << "〓〓〓〓沖";
    // The lone surrogate and the pair each become one U+3013, and the kanji that follows is kept.
    QTest::newRow("lone surrogates") << false << "x" << "a@example.test" << units({0xD800}) + grinning + "沖"
                                     << units({0xD800}) + grinning + "沖" << "〓〓沖";
    QTest::newRow("long quoted display name") << true << "He said \"the quake\" and left; " + QString(40, 'x')
                                              << "a@example.test" << "s" << "b" << "";
    // The first address fills its line: the comma after it goes to the next.
    QTest::newRow("quoted local parts") << false << "x"
                                        << "\"" + QStringLiteral("ab ").repeated(20) + "\"@example.test,\"a.b c\"@example.test"
                                        << "s" << "b" << "";
}

// The whole message, read back by Python's email package.
void TestMailText::messageReadElsewhere()
{
    QFETCH(bool, utf8);
    QFETCH(QString, fromName);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, expectedText);

    TAccount account;
    account.FromName = fromName;
    account.FromAddress = QStringLiteral("relay@example.test");
    account.UTF8 = utf8;
    MailMessageInput input;
    // Splitting on commas gives one address per element; no local part in these rows contains a
    // comma.
    input.to = to.split(QLatin1Char(','));
    input.subject = subject;
    input.body = body;
    input.date = QDateTime::currentDateTime();
    input.messageId = "<1@example.test>";
    const QByteArray message = buildMailMessage(account, input);

    // The header ends at the first empty line; each header line must be at most 78 characters once
    // its CR is removed.
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.chopped(line.endsWith('\r') ? 1 : 0).size() <= 78, line.constData());
    // The 0x1A byte covered by charsetBytes must not appear anywhere in the message.
    QVERIFY(!message.contains('\x1a'));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("message.eml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(message);
    file.close();
    // parseMessageFile reads the message from a file, so it is written to a temporary directory
    // first.
    const QJsonObject m = SmtpTestServer::parseMessageFile(file.fileName());
    QVERIFY(!m.isEmpty());
    QCOMPARE(m[QLatin1String("from_name")].toString(), fromName);
    const QJsonArray recipients = m[QLatin1String("to")].toArray();
    QCOMPARE(recipients.size(), input.to.size());
    for (qsizetype i = 0; i < input.to.size(); ++i) {
        // Element 0 must equal the text before '@', quotes included, and element 1 the whole
        // address as given.
        QCOMPARE(recipients[i].toArray()[0].toString(), input.to[i].left(input.to[i].indexOf('@')));
        QCOMPARE(recipients[i].toArray()[1].toString(), input.to[i]);
    }
    QCOMPARE(m[QLatin1String("subject")].toString(), expectedText.isEmpty() ? subject : expectedText);
    // The body comes back with a CRLF added at its end.
    QCOMPARE(m[QLatin1String("body")].toString(), (expectedText.isEmpty() ? body : expectedText) + "\r\n");
}

QTEST_MAIN(TestMailText)

#include "tst_mailtext.moc"
