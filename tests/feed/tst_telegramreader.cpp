// The reader's bounds: real telegrams are under 100 KB and a dozen elements deep.
#include "feedfixtures.h"

#include "feed/telegramreader.h"

#include <QTest>

namespace {

const qsizetype MiB = 1 << 20;

// The forecast telegram with `levels` more elements nested inside its Body (itself at
// depth 2), padded with a comment to `size` bytes when `size` is given.
QByteArray Forecast(int levels, qsizetype size = 0)
{
    QByteArray bytes = FixtureBytes(QStringLiteral("forecast.xml"));
    const qsizetype body = bytes.indexOf('>', bytes.indexOf("<Body")) + 1;
    bytes.insert(body, QByteArray("<x>").repeated(levels) + QByteArray("</x>").repeated(levels));
    if (size > 0) {
        const QByteArray open = "<!--", close = "-->";
        const qsizetype pad = size - bytes.size() - open.size() - close.size();
        bytes.insert(bytes.lastIndexOf("</Report>"), open + QByteArray(pad, 'x') + close);
    }
    return bytes;
}

} // namespace

class TestTelegramReader : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("64 deep") << Forecast(62) << QString();
        QTest::newRow("65 deep") << Forecast(63) << QStringLiteral("nested deeper than 64 elements");
        QTest::newRow("100,000 deep") << Forecast(100000) << QStringLiteral("nested deeper than 64 elements");
        QTest::newRow("1 MiB") << Forecast(0, MiB) << QString();
        QTest::newRow("1 MiB and a byte") << Forecast(0, MiB + 1) << QStringLiteral("larger than 1 MiB");
    }

    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Telegram telegram;
        QCOMPARE(ReadTelegram(bytes, &telegram), error);
        if (error.isEmpty())
            QCOMPARE(telegram.Serial, QStringLiteral("2"));
    }
};

QTEST_APPLESS_MAIN(TestTelegramReader)
#include "tst_telegramreader.moc"
