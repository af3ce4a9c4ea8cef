// DM-D.S.S. frames read: the message kinds, base64 and gzip bodies, and the limits that
// keep a small frame from unpacking into a large telegram.
#include "feedfixtures.h"

#include "feed/dmdatamessage.h"
#include "feed/gunzip.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a compact JSON data frame with the fixed id "abc", which is why every expected error text
// below begins with "data abc:". A default QJsonValue writes compression as null, the form used
// for a body with no compression, and the xml flag goes into head.xml.
QByteArray DataFrame(const QJsonValue &compression, const QString &encoding, const QString &body, bool xml = true)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("data")},
                                     {QStringLiteral("id"), QStringLiteral("abc")},
                                     {QStringLiteral("head"), QJsonObject{{QStringLiteral("xml"), xml}}},
                                     {QStringLiteral("compression"), compression},
                                     {QStringLiteral("encoding"), encoding},
                                     {QStringLiteral("body"), body}})
        .toJson(QJsonDocument::Compact);
}

// Base64 output is plain ASCII, so reading it as Latin-1 maps each byte to one character
// unchanged.
QString Base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestFeedDmdata : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a frame, the kind ReadDmdataMessage must report, the bytes expected in Xml
    // and the start of the expected Text. An empty text column means Text must be empty too.
    void frames_data()
    {
        const QByteArray xml = FixtureBytes(QStringLiteral("forecast.xml"));
        const QString gzip = QStringLiteral("gzip");
        const QString base64 = QStringLiteral("base64");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("telegram");
        QTest::addColumn<QString>("text");
        QTest::newRow("gzip") << DataFrame(gzip, base64, Base64(Gzip(xml))) << int(DmdataMessage::Data) << xml << "";
        QTest::newRow("plain base64") << DataFrame(QJsonValue(), base64, Base64(xml)) << int(DmdataMessage::Data) << xml << "";
        QTest::newRow("utf-8") << DataFrame(QJsonValue(), QStringLiteral("utf-8"), QString::fromUtf8(xml))
                               << int(DmdataMessage::Data) << xml << "";
        // With head.xml false the body still decodes, but no telegram is returned and no error is
        // set.
        QTest::newRow("not XML: passed over") << DataFrame(gzip, base64, Base64(Gzip("37 04 00")), false)
                                              << int(DmdataMessage::Data) << QByteArray() << "";
        // A body of exactly LargestTelegram bytes must pass, and the next rows refuse anything
        // larger. The limit is inclusive, and the refusal texts give it as 1048576 bytes.
        QTest::newRow("1 MiB exactly") << DataFrame(gzip, base64, Base64(Gzip(QByteArray(LargestTelegram, 'a'))))
                                       << int(DmdataMessage::Data) << QByteArray(LargestTelegram, 'a') << "";
        // 64 MiB of zero bytes packs into a small frame. The expected text shows the unpacking is
        // refused at the 1048576-byte limit rather than producing the full size.
        QTest::newRow("gzip bomb") << DataFrame(gzip, base64, Base64(Gzip(QByteArray(64 * 1024 * 1024, '\0'))))
                                   << int(DmdataMessage::Bad) << QByteArray()
                                   << "data abc: gzip: content over 1048576 bytes refused";
        QTest::newRow("plain body over 1 MiB") << DataFrame(QJsonValue(), base64, Base64(QByteArray(LargestTelegram + 1, 'a')))
                                               << int(DmdataMessage::Bad) << QByteArray()
                                               << "data abc: body over 1048576 bytes refused";
        // Keeping only the first 100 bytes of the packed stream must give the damaged-or-cut-short
        // text, not a partial telegram.
        QTest::newRow("gzip cut short") << DataFrame(gzip, base64, Base64(Gzip(xml).left(100))) << int(DmdataMessage::Bad)
                                        << QByteArray() << "data abc: gzip: damaged or cut short";
        QTest::newRow("not base64") << DataFrame(gzip, base64, QStringLiteral("@@@")) << int(DmdataMessage::Bad) << QByteArray()
                                    << "data abc: body is not base64";
        QTest::newRow("zip") << DataFrame(QStringLiteral("zip"), base64, Base64(xml)) << int(DmdataMessage::Bad) << QByteArray()
                             << "data abc: unknown compression \"zip\"";
        QTest::newRow("ping") << QByteArray(R"({"type":"ping","pingId":"012345"})") << int(DmdataMessage::Ping) << QByteArray()
                              << "";
        QTest::newRow("error") << QByteArray(R"({"type":"error","error":"Server error.","code":4503,"close":true})")
                               << int(DmdataMessage::Error) << QByteArray() << "code 4503: Server error.";
        // Only the fixed prefix is compared, so the JSON parser's own wording after "not JSON: "
        // does not matter.
        QTest::newRow("junk") << QByteArray("junk 1") << int(DmdataMessage::Bad) << QByteArray() << "frame is not JSON: ";
        QTest::newRow("array") << QByteArray("[1]") << int(DmdataMessage::Bad) << QByteArray() << "frame is no JSON object";
    }

    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(QByteArray, telegram);
        QFETCH(QString, text);
        const DmdataMessage message = ReadDmdataMessage(frame);
        QCOMPARE(int(message.What), kind);
        QCOMPARE(message.Xml, telegram);
        // An empty expected text requires an empty Text; otherwise only the prefix is compared. On
        // failure the actual Text is printed.
        QVERIFY2(text.isEmpty() ? message.Text.isEmpty() : message.Text.startsWith(text), qPrintable(message.Text));
        // PingId, Close and Id are checked only for the kind that carries each of them.
        if (kind == DmdataMessage::Ping)
            QCOMPARE(message.PingId, QStringLiteral("012345"));
        if (kind == DmdataMessage::Error)
            QVERIFY(message.Close);
        if (kind == DmdataMessage::Data)
            QCOMPARE(message.Id, QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestFeedDmdata)
#include "tst_feeddmdata.moc"
