// Cutting a stream of telegrams written one after another, whatever the read sizes.
#include "feed/telegramsplitter.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Every piece of the stream, fed in chunks of `chunk` bytes; with the stream still
// open, only the pieces handed out so far.
QList<QByteArray> Split(const QByteArray &stream, int chunk, bool ended = true)
{
    // Each chunk is followed by draining every ready piece, so a piece is counted as soon as the
    // splitter hands it out.
    TelegramSplitter splitter;
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        splitter.addData(stream.mid(at, chunk));
        while (splitter.next(&piece))
            pieces.append(piece);
    }
    // finish returns the bytes still held at the end of the stream, if any.
    if (ended && splitter.finish(&piece))
        pieces.append(piece);
    return pieces;
}

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const QByteArray First = "<Report xmlns=\"urn:a\"><Head><Title>一</Title></Head></Report>";
// The attribute values contain ">" and "/>", which end neither the tag nor the root, so the
// splitter must track quotes.
const QByteArray Second = "<Report a='x>y' b=\"/>\"><Body><Name>二</Name><Empty/></Body></Report>";

} // namespace

class TestTelegramSplitter : public QObject
{
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::newRow("back to back") << First + Second << QList<QByteArray>{First, Second};
        QTest::newRow("blanks and line ends between")
            << "\r\n  " + First + "\n\n\t" + Second + "\r\n" << QList<QByteArray>{First, Second};
        QTest::newRow("declarations stay with their telegram")
            << Declaration + "\n" + First + "\n" + Declaration + Second + "\n"
            << QList<QByteArray>{Declaration + "\n" + First, Declaration + Second};
        // The byte-order mark and the comment before the root are dropped, not handed out.
        QTest::newRow("byte-order mark and comment before")
            << "\xEF\xBB\xBF<!-- a note -->\n" + First << QList<QByteArray>{First};
        // "</Report>" appears inside a comment, a CDATA section and a processing instruction, and
        // the element name "Reports" starts with "Report". None of these closes the root.
        const QByteArray tricky = "<Report><!-- </Report> --><Text><![CDATA[</Report> <x>]]></Text>"
                                  "<?pi </Report>?><Reports>nested</Reports></Report>";
        QTest::newRow("markup that only looks like the end") << tricky + First << QList<QByteArray>{tricky, First};
        QTest::newRow("root without content") << QByteArray("<Report/>") + First
                                              << QList<QByteArray>{"<Report/>", First};
        // Leading blanks before the text are dropped, but the trailing line break stays with it,
        // up to where Second begins.
        QTest::newRow("text between telegrams is a piece of its own")
            << First + "\nnoise, not a telegram\n" + Second
            << QList<QByteArray>{First, "noise, not a telegram\n", Second};
        // An unfinished telegram is handed out only by finish, together with its declaration.
        QTest::newRow("unfinished at the end") << First + "\n" + Declaration + "<Report><Head>"
                                               << QList<QByteArray>{First, Declaration + "<Report><Head>"};
        // Blanks alone, or nothing at all, give no piece even at finish.
        QTest::newRow("only blanks") << QByteArray(" \n\r\n") << QList<QByteArray>{};
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
    }

    void split()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, pieces);
        // The pieces must not depend on where reads split the stream, from one byte at a time up
        // to the whole stream at once.
        for (const int chunk : {1, 2, 3, 7, 64, 1 << 20})
            QCOMPARE(Split(stream, chunk), pieces);
    }

    // A telegram cut off anywhere ends where the next one begins (a declaration or a
    // root start tag); the next is handed out at once, with the stream still open.
    void cutOff_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::newRow("inside the declaration") << QByteArray("<?xml version=\"1.");
        QTest::newRow("inside the root tag") << QByteArray("<Report xmlns=\"urn:");
        QTest::newRow("inside a tag") << Declaration + "<Report><Head><Tit";
        QTest::newRow("inside an attribute value") << QByteArray("<Report><Head a='1 ");
        QTest::newRow("inside an end tag") << QByteArray("<Report><Head></Hea");
        QTest::newRow("inside text") << QByteArray("<Report><Head><Title>緊急");
        QTest::newRow("inside a comment") << QByteArray("<Report><!-- a note");
        QTest::newRow("inside CDATA") << QByteArray("<Report><Text><![CDATA[ab");
        QTest::newRow("inside a processing instruction") << QByteArray("<Report><?pi a");
        QTest::newRow("comment between telegrams") << QByteArray("<!-- a note");
        // A root tag with a prefix also counts as the start of the next telegram.
        QTest::newRow("prefixed root") << QByteArray("<jmx:Report><jmx:Head>");
    }

    void cutOff()
    {
        QFETCH(QByteArray, cut);
        // Each cut is followed by a telegram opened by a declaration, a plain root and a prefixed
        // self-closing root.
        for (const QByteArray &good : QList<QByteArray>{Declaration + First, Second, "<jmx:Report xmlns:jmx='urn:a'/>"}) {
            // The cut piece keeps the line break after it. First must come out with the stream
            // left open, when its root closes.
            const QByteArray stream = cut + "\n" + good + "\n" + First;
            for (const int chunk : {1, 5, 1 << 20})
                QCOMPARE(Split(stream, chunk, false), (QList<QByteArray>{cut + "\n", good, First}));
        }
    }

    // Each read goes on from where the last stopped: a 50 MB comment or tag read in
    // pipe-sized pieces costs no more than read at once.
    void longMarkupInSmallReads_data()
    {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("close");
        QTest::newRow("comment") << QByteArray("<Report><!--") << QByteArray("--></Report>");
        QTest::newRow("tag") << QByteArray("<Report><Head a='") << QByteArray("'/></Report>");
        QTest::newRow("text") << QByteArray("<Report><Head>") << QByteArray("</Head></Report>");
        QTest::newRow("between telegrams") << QByteArray("<!--") << QByteArray("-->");
    }

    void longMarkupInSmallReads()
    {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, close);
        // 800 reads of 64 KiB make 52,428,800 bytes of one comment, tag or text.
        const QByteArray filler(65536, 'x');
        TelegramSplitter splitter;
        QByteArray piece;
        QElapsedTimer clock;
        clock.start();
        splitter.addData(open);
        for (int i = 0; i < 800; ++i) {
            splitter.addData(filler);
            // No piece is ready while the markup is still open.
            QVERIFY(!splitter.next(&piece));
        }
        splitter.addData(close + First);
        QList<QByteArray> pieces;
        while (splitter.next(&piece))
            pieces.append(piece.left(64));
        qInfo("%lld ms", qint64(clock.elapsed()));
        // Scanning again from the start of the held bytes on each read would grow with the square
        // of the size; five seconds allows only one pass.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(pieces.constLast(), First);
    }

    // A telegram is handed out the moment its root closes, before any more bytes come.
    void pieceReadyAtRootEnd()
    {
        TelegramSplitter splitter;
        QByteArray piece;
        // Everything but the root's final ">" is held back.
        splitter.addData(First.left(First.size() - 1));
        QVERIFY(!splitter.next(&piece));
        splitter.addData(">");
        QVERIFY(splitter.next(&piece));
        QCOMPARE(piece, First);
        // After the piece is handed out, nothing is left for next or for finish.
        QVERIFY(!splitter.next(&piece));
        QVERIFY(!splitter.finish(&piece));
    }
};

QTEST_APPLESS_MAIN(TestTelegramSplitter)
#include "tst_telegramsplitter.moc"
