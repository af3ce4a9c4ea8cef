#include "mail/mailcharset.h"
#include "mail/mailheader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

class TestMailText : public QObject
{
    Q_OBJECT
private slots:
    void charsetBytes_data();
    void charsetBytes();
    void headerField_data();
    void headerField();
};

void TestMailText::charsetBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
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
    QTest::newRow("emoji is one character") << "a😀b" << false << QByteArray("611b2442222e1b284262");
    QTest::newRow("escape character") << "a\x1b(Jb" << false << QByteArray("611b2442222e1b2842284a62");
    QTest::newRow("UTF-8") << "地震①" << true << QByteArray("e59cb0e99c87e291a0");
}

void TestMailText::charsetBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, hex);
    QCOMPARE(EncodeMailText(text, utf8).toHex(), hex);
}

void TestMailText::headerField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("decoded");

    const QString quake = QStringLiteral("(Test)地震 三陸沖 M7.2 最大:5弱 猶予:91秒 岩手県沿岸北部 岩手県沿岸南部 宮城県北部");
    QTest::newRow("short ASCII stays plain") << "Test" << false << "Test";
    QTest::newRow("long Japanese, ISO-2022-JP") << quake << false << quake;
    QTest::newRow("long Japanese, UTF-8") << quake << true << quake;
    QTest::newRow("long ASCII without blanks") << QString(120, 'x') << false << QString(120, 'x');
    QTest::newRow("encoded-word lookalike") << "=?UTF-8?B?eA==?=" << true << "=?UTF-8?B?eA==?=";
    QTest::newRow("line breaks become blanks") << "a\r\nBcc: x@example.test\nc" << false
                                               << "a  Bcc: x@example.test c";
    QTest::newRow("surrogate pairs kept whole") << QString(30, QChar(' ')).replace(" ", "😀") << true
                                                << QString(30, QChar(' ')).replace(" ", "😀");
}

void TestMailText::headerField()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(QString, decoded);

    MailHeaderField field("Subject", utf8);
    field.appendText(text);
    const QByteArray bytes = field.bytes();
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    QVERIFY(lines.first().startsWith("Subject: "));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = i + 1 < lines.size() ? lines[i].chopped(1) : lines[i];
        QVERIFY2(line.size() <= 78, line.constData());
        QVERIFY(!line.contains('\r'));
        QVERIFY(i == 0 || line.startsWith(' '));
    }

    // Undo the encoding word by word; each word must stand on its own.
    const QString unfolded = QString::fromLatin1(bytes.mid(9).chopped(2)).remove("\r\n ");
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?B\\?([^?]*)\\?="));
    QString result;
    qsizetype at = 0;
    for (auto it = word.globalMatch(unfolded); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY(m.capturedLength() <= 75);
        QCOMPARE(m.captured(1), utf8 ? "UTF-8" : "ISO-2022-JP");
        result += unfolded.mid(at, m.capturedStart() - at).remove(' ');
        const QByteArray payload = QByteArray::fromBase64(m.captured(2).toLatin1());
        if (!utf8 && payload.contains('\x1b'))
            QCOMPARE(payload.mid(payload.lastIndexOf('\x1b'), 3), QByteArray("\x1b(B"));
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        result += decoder.decode(payload);
        QVERIFY(!decoder.hasError());
        at = m.capturedEnd();
    }
    result += unfolded.mid(at);
    QCOMPARE(result, decoded);
}

QTEST_MAIN(TestMailText)

#include "tst_mailtext.moc"
