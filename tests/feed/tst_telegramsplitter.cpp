// Cutting a stream of telegrams written one after another, whatever the read sizes.
#include "feed/telegramsplitter.h"

#include <QTest>

namespace {

// Every piece of the stream, fed in chunks of `chunk` bytes.
QList<QByteArray> Split(const QByteArray &stream, int chunk)
{
    TelegramSplitter splitter;
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        splitter.addData(stream.mid(at, chunk));
        while (splitter.next(&piece))
            pieces.append(piece);
    }
    if (splitter.finish(&piece))
        pieces.append(piece);
    return pieces;
}

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const QByteArray First = "<Report xmlns=\"urn:a\"><Head><Title>一</Title></Head></Report>";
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
        QTest::newRow("byte-order mark and comment before")
            << "\xEF\xBB\xBF<!-- <Report> -->\n" + First << QList<QByteArray>{First};
        const QByteArray tricky = "<Report><!-- </Report> --><Text><![CDATA[</Report> <x>]]></Text>"
                                  "<?pi </Report>?><Report>nested</Report></Report>";
        QTest::newRow("markup that only looks like the end") << tricky + First << QList<QByteArray>{tricky, First};
        QTest::newRow("root without content") << QByteArray("<Report/>") + First
                                              << QList<QByteArray>{"<Report/>", First};
        QTest::newRow("text between telegrams is a piece of its own")
            << First + "\nnoise, not a telegram\n" + Second
            << QList<QByteArray>{First, "noise, not a telegram\n", Second};
        QTest::newRow("unfinished at the end") << First + "\n" + Declaration + "<Report><Head>"
                                               << QList<QByteArray>{First, Declaration + "<Report><Head>"};
        QTest::newRow("only blanks") << QByteArray(" \n\r\n") << QList<QByteArray>{};
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
    }

    void split()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, pieces);
        for (const int chunk : {1, 2, 3, 7, 64, 1 << 20})
            QCOMPARE(Split(stream, chunk), pieces);
    }

    // A telegram is handed out the moment its root closes, before any more bytes come.
    void pieceReadyAtRootEnd()
    {
        TelegramSplitter splitter;
        QByteArray piece;
        splitter.addData(First.left(First.size() - 1));
        QVERIFY(!splitter.next(&piece));
        splitter.addData(">");
        QVERIFY(splitter.next(&piece));
        QCOMPARE(piece, First);
        QVERIFY(!splitter.next(&piece));
        QVERIFY(!splitter.finish(&piece));
    }
};

QTEST_APPLESS_MAIN(TestTelegramSplitter)
#include "tst_telegramsplitter.moc"
