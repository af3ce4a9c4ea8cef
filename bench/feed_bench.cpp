// Time from telegram bytes to report line, in process: the stream splitter, the reader
// and the line, against a bare QXmlStreamReader pass over the same bytes as the floor
// any XML reading pays; and a DM-D.S.S. data frame (base64, gzip) carrying a 3.5 KB VXSE45
// to its line. Run after building:  build/bin/feed_bench
#include "feed/dmdatamessage.h"
#include "feed/gunzip.h"
#include "feed/telegramfeed.h"
#include "feed/telegramsplitter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each measurement takes this many timings, and this many distinct telegrams or frames are built,
// one per round; both runs require exactly this many to be forwarded.
constexpr int Rounds = 2000;

QByteArray Fixture(const char *name = "warning-areas.xml")
{
    // A missing or unreadable fixture stops the run with qFatal instead of timing an empty input.
    QFile file(QStringLiteral(FEED_TELEGRAMS "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll();
}

// The fixture with its forecast areas repeated, as a telegram for a wide warning is.
QByteArray Widened(const QByteArray &telegram, int times)
{
    // The span runs from the first <Pref> to the end of the last </Pref>; the +7 is the length of
    // "</Pref>", so the closing tag is inside the repeated block.
    const qsizetype from = telegram.indexOf("<Pref>");
    const qsizetype to = telegram.lastIndexOf("</Pref>") + 7;
    // The areas block is copied times over between the unchanged head and tail, so a 4-area
    // fixture repeated 20 times yields the 80 areas main labels it with.
    return telegram.left(from) + telegram.mid(from, to - from).repeated(times) + telegram.mid(to);
}

QByteArray WithSerial(QByteArray telegram, int serial)
{
    // The replacement matches only the literal text <Serial>4</Serial>, so the copies get distinct
    // serials only if the fixture carries serial 4.
    return telegram.replace("<Serial>4</Serial>", "<Serial>" + QByteArray::number(serial) + "</Serial>");
}

struct Stats
{
    // Both fields are in microseconds.
    double median;
    double p95;
};

// Microseconds per call of `step(i)`, one timing per round.
Stats Measure(const std::function<void(int)> &step)
{
    // Reserving up front keeps vector growth out of the timed loop.
    std::vector<double> us;
    us.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        // nsecsElapsed divided by 1000.0 keeps fractions of a microsecond, so 1234 ns becomes
        // 1.234 us.
        us.push_back(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(us.begin(), us.end());
    // The values are sorted first. With 2000 timings the median is element 1000 and the p95 is
    // element size_t(0.95 * 1999) = 1899.
    return {us[us.size() / 2], us[size_t(0.95 * double(us.size() - 1))]};
}

void Compare(const char *name, const QByteArray &telegram)
{
    // Every copy is built before timing, so copying and serial replacement are not measured. The
    // leading newline goes to the splitter, and the bare pass strips it again with mid(1).
    std::vector<QByteArray> telegrams;
    for (int i = 0; i < Rounds; ++i)
        telegrams.push_back("\n" + WithSerial(telegram, i + 1));

    TelegramFeed feed(FeedPlace{35.68, 139.77});
    // One splitter serves all rounds. Each round adds one telegram and drains every piece next
    // yields, so bytes left over from one round are handled in a later one.
    TelegramSplitter splitter;
    int forwarded = 0;
    const Stats line = Measure([&](int i) {
        splitter.addData(telegrams[size_t(i)]);
        QByteArray piece;
        while (splitter.next(&piece))
            forwarded += feed.take(TelegramFormat::JmaXml, piece, QDateTime::currentDateTime()).What == FeedOutcome::Forward ? 1 : 0;
    });
    // Every telegram must reach Forward; otherwise the timings would include rounds that never
    // produced a line.
    if (forwarded != Rounds)
        qFatal("only %d of %d telegrams became lines", forwarded, Rounds);

    int tokens = 0;
    const Stats bare = Measure([&](int i) {
        // The reader is built inside the timed step, so its construction and the mid(1) copy count
        // toward the floor, as the splitter and feed count toward the line timing.
        QXmlStreamReader xml(telegrams[size_t(i)].mid(1));
        while (!xml.atEnd())
            tokens += xml.readNext() != QXmlStreamReader::Invalid ? 1 : 0;
    });

    // The ratio is line median over bare median, so 300 us against 100 us prints 3.00.
    std::printf("%-22s %6lld bytes  telegram to line: median %7.1f us  p95 %7.1f us   "
                "bare XML pass: median %7.1f us  p95 %7.1f us   ratio %.2f\n",
                name, qlonglong(telegram.size()), line.median, line.p95, bare.median, bare.p95, line.median / bare.median);
}

// DM-D.S.S. frames as they arrive: JSON, base64, gzip, then the telegram to its line.
void DmdataFrames()
{
    const QByteArray telegram = Fixture("same-serial-ground-motion.xml");
    std::vector<QByteArray> frames;
    for (int i = 0; i < Rounds; ++i) {
        QByteArray numbered = telegram;
        numbered.replace("<Serial>4</Serial>", "<Serial>" + QByteArray::number(i + 1) + "</Serial>");
        // The frame carries the telegram gzip-compressed and then base64-encoded in body, as its
        // compression and encoding fields state.
        frames.push_back(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("data")},
                                                   {QStringLiteral("id"), QString::number(i)},
                                                   {QStringLiteral("head"), QJsonObject{{QStringLiteral("xml"), true}}},
                                                   {QStringLiteral("compression"), QStringLiteral("gzip")},
                                                   {QStringLiteral("encoding"), QStringLiteral("base64")},
                                                   {QStringLiteral("body"), QString::fromLatin1(Gzip(numbered).toBase64())}})
                             .toJson(QJsonDocument::Compact));
    }
    TelegramFeed feed(FeedPlace{35.68, 139.77});
    int forwarded = 0;
    const Stats frame = Measure([&](int i) {
        // The timed step covers reading the JSON frame and decoding its body, as well as taking
        // the telegram into the feed.
        const DmdataMessage message = ReadDmdataMessage(frames[size_t(i)]);
        forwarded += feed.take(TelegramFormat::JmaXml, message.Xml, QDateTime::currentDateTime()).What == FeedOutcome::Forward ? 1 : 0;
    });
    if (forwarded != Rounds)
        qFatal("only %d of %d frames became lines", forwarded, Rounds);
    // The 1000 us limit is only printed beside the result; nothing here checks against it.
    std::printf("%-22s %6lld bytes  frame to line:    median %7.1f us  p95 %7.1f us   limit 1000 us median\n",
                "DM-D.S.S. VXSE45", qlonglong(telegram.size()), frame.median, frame.p95);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray telegram = Fixture();
    // The 5000 us limit is printed for the reader to compare; the run does not enforce it.
    std::printf("%d rounds each; limit 5000 us per telegram\n", Rounds);
    Compare("warning, 4 areas", telegram);
    Compare("warning, 80 areas", Widened(telegram, 20));
    DmdataFrames();
    return 0;
}
