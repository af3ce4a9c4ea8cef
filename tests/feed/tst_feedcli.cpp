// rumbla-feed --print as a user runs it: over files, over a stream on standard input,
// over a watched folder; bad inputs and bad usage with their exit codes.
#include "feedfixtures.h"
#include "feedprocess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>

namespace {

// The expected line for ForecastNumber(serial): only item 2, the serial, varies, and item 5 is
// left empty to match WithoutReadTime.
QString ForecastLine(int serial)
{
    return QStringLiteral("0,20240302090021,%1,0,20240302090031,,20240302090021,千葉県東方沖,350,35.7N 140.8E,4.5,50,1.9,3,14.3,24.5,1,,OK")
        .arg(serial);
}

// The expected line for warning-areas.xml.
const QString WarningLine = QStringLiteral(
    "0,20240101161010,4,0,20240101161022,,20240101161010,能登半島沖,390,37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,2,390391380,OK");
// Same earthquake and update as WarningLine, coming from same-serial-forecast.xml; only items 16
// and 17 differ.
const QString WarnedForecastLine = QStringLiteral(
    "0,20240101161010,4,0,20240101161022,,20240101161010,能登半島沖,390,37.5N 137.2E,7.0,10,2.5,6弱,47.1,80.5,0,,OK");
// The line for cancel.xml: update 5 of the same earthquake, with most items empty.
const QString CancelLine = QStringLiteral("3,20240101161010,5,1,20240101161040,,,,,,,,,,,,3,,");
const QString DrillLine = QStringLiteral(
    "1,20241105100005,1,0,20241105100015,,20241105100005,東京湾,330,35.5N 139.8E,7.3,30,5.6,7, 3.1, 5.3,2,350,OK");

QStringList WithoutReadTimes(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out.append(WithoutReadTime(line));
    return out;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written; a failed open skips the write.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFeedCli : public QObject
{
    Q_OBJECT

private slots:
    // One report, one line: the ground-motion telegram and the repeated warning of the
    // same update are dropped; the warning after its forecast is not.
    void printFiles()
    {
        const QTimeZone japan("Asia/Tokyo");
        // Read times are compared as yyyyMMddHHmmss strings, whose fixed-width digits sort in time
        // order. They are taken in Japan time because the child runs with TZ=Asia/Tokyo.
        const QString before = QDateTime::currentDateTime().toTimeZone(japan).toString(QStringLiteral("yyyyMMddHHmmss"));
        FeedProcess feed;
        // The order matters: the forecast precedes its warning, the ground-motion telegram shares
        // the forecast's update number, and the warning is given a second time.
        const int code = feed.run(FeedPlaceArguments()
                                  + QStringList{QStringLiteral("--print"), FixturePath(QStringLiteral("same-serial-forecast.xml")),
                                                FixturePath(QStringLiteral("warning-areas.xml")),
                                                FixturePath(QStringLiteral("same-serial-ground-motion.xml")),
                                                FixturePath(QStringLiteral("warning-areas.xml")), FixturePath(QStringLiteral("cancel.xml"))});
        const QString after = QDateTime::currentDateTime().toTimeZone(japan).toString(QStringLiteral("yyyyMMddHHmmss"));
        QCOMPARE(code, 0);
        QCOMPARE(feed.err(), QStringList());
        // Five files give three lines, because the ground-motion telegram and the repeated warning
        // give none.
        QCOMPARE(WithoutReadTimes(feed.out()), (QStringList{WarnedForecastLine, WarningLine, CancelLine}));
        for (const QString &line : feed.out()) {
            const QString read = line.section(QLatin1Char(','), 5, 5);
            // Each read time must fall between the moment before the start and the moment after
            // the exit.
            QVERIFY2(read >= before && read <= after, qPrintable(read));
        }
    }

    // A forecast update older than one already forwarded comes too late: one line, no report.
    void lateUpdateIsSaidAndDropped()
    {
        QTemporaryDir dir;
        QFile fixture(FixturePath(QStringLiteral("forecast.xml")));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray forecast = fixture.readAll();
        const QString later = dir.filePath(QStringLiteral("serial-3.xml"));
        // A copy renumbered as update 3 is passed first, so the original update 2 arrives late.
        QVERIFY(WriteFile(later, QByteArray(forecast).replace("<Serial>2</Serial>", "<Serial>3</Serial>")));
        FeedProcess feed;
        const int code = feed.run(FeedPlaceArguments()
                                  + QStringList{QStringLiteral("--print"), later, FixturePath(QStringLiteral("forecast.xml"))});
        // Exit code 0 shows that a late update is reported but does not count as bad input.
        QCOMPARE(code, 0);
        QCOMPARE(feed.out().size(), 1);
        // The message names the late file and both update numbers.
        QCOMPARE(feed.err(), QStringList{"rumbla-feed: " + FixturePath(QStringLiteral("forecast.xml"))
                                         + ": not forwarded: forecast 2 came after forecast 3 of this earthquake"});
    }

    void badInputAmongGood_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << FixturePath(QStringLiteral("empty.xml")) << "empty";
        QTest::newRow("not XML") << FixturePath(QStringLiteral("not-xml.txt")) << "not XML: Start tag expected";
        QTest::newRow("not an early warning") << FixturePath(QStringLiteral("other-title.xml"))
                                              << "not an early-warning telegram: its title is \"震度速報\"";
        QTest::newRow("no EventID") << FixturePath(QStringLiteral("no-eventid.xml")) << "no EventID";
        QTest::newRow("no Serial") << FixturePath(QStringLiteral("no-serial.xml")) << "no Serial";
        QTest::newRow("missing file") << FixturePath(QStringLiteral("missing.xml")) << "cannot read: ";
    }

    void badInputAmongGood()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        FeedProcess feed;
        // The bad file sits between two good ones, so the good ones must still be printed around
        // it.
        const int code = feed.run(FeedPlaceArguments()
                                  + QStringList{QStringLiteral("--print"), FixturePath(QStringLiteral("cancel.xml")), file,
                                                FixturePath(QStringLiteral("drill.xml"))});
        // A single bad input is enough for exit code 1.
        QCOMPARE(code, 1);
        QCOMPARE(WithoutReadTimes(feed.out()), (QStringList{CancelLine, DrillLine}));
        QCOMPARE(feed.err().size(), 1);
        // startsWith is used because some reasons, such as cannot read, are followed by further
        // text.
        QVERIFY2(feed.err().constFirst().startsWith(QStringLiteral("rumbla-feed: ") + file + QStringLiteral(": ") + reason),
                 qPrintable(feed.err().constFirst()));
    }

    // 45 telegrams at once, with declarations and blanks between them: 45 lines in order.
    void standardInputStream()
    {
        QByteArray stream;
        QStringList expected;
        for (int serial = 1; serial <= 45; ++serial) {
            // Odd serials are followed by one newline and even ones by two CRLF pairs: serial 1
            // then "\n", serial 2 then "\r\n\r\n".
            stream += ForecastNumber(serial) + (serial % 2 ? "\n" : "\r\n\r\n");
            expected.append(ForecastLine(serial));
        }
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("-")});
        feed.process().write(stream);
        feed.process().closeWriteChannel();
        QVERIFY(feed.process().waitForFinished(30000));
        QCOMPARE(feed.process().exitCode(), 0);
        // QTRY_ gives the event loop time to deliver any output still waiting for the readyRead
        // handlers.
        QTRY_COMPARE(WithoutReadTimes(feed.out()), expected);
        QCOMPARE(feed.err(), QStringList());
    }

    void standardInputWithBadPieces()
    {
        // The pieces, in order, are forecast 1, noise, forecast 2, the no-serial telegram,
        // forecast 3, and the first 300 bytes of forecast 4; telegram numbers count every piece,
        // good or bad.
        const QByteArray stream = ForecastNumber(1) + "\nthis is noise\n" + ForecastNumber(2) + "\n"
                                  + FixtureBytes(QStringLiteral("no-serial.xml")) + ForecastNumber(3) + ForecastNumber(4).left(300);
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("-")});
        feed.process().write(stream);
        feed.process().closeWriteChannel();
        QVERIFY(feed.process().waitForFinished(30000));
        QCOMPARE(feed.process().exitCode(), 1);
        QTRY_COMPARE(WithoutReadTimes(feed.out()), (QStringList{ForecastLine(1), ForecastLine(2), ForecastLine(3)}));
        QTRY_COMPARE(feed.err().size(), 3);
        // Telegram 2 is the noise line.
        QVERIFY2(feed.err().at(0).startsWith(QStringLiteral("rumbla-feed: standard input, telegram 2: not XML: ")),
                 qPrintable(feed.err().at(0)));
        QCOMPARE(feed.err().at(1), QStringLiteral("rumbla-feed: standard input, telegram 4: no Serial"));
        // Telegram 6 is the cut-off forecast 4, which only the close of input ends.
        QVERIFY2(feed.err().at(2).startsWith(QStringLiteral("rumbla-feed: standard input, telegram 6: not XML: ")),
                 qPrintable(feed.err().at(2)));
    }

    // Each telegram is forwarded as soon as it is complete, while the input stays open.
    void linesAsTheyArrive()
    {
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("-")});
        feed.process().write(ForecastNumber(1));
        // This line must arrive while standard input is still open; closing it comes later.
        QTRY_COMPARE(WithoutReadTimes(feed.out()), QStringList{ForecastLine(1)});
        feed.process().write("\n" + ForecastNumber(2));
        QTRY_COMPARE(WithoutReadTimes(feed.out()), (QStringList{ForecastLine(1), ForecastLine(2)}));
        // The process still running proves the lines were forwarded without end of input.
        QCOMPARE(feed.process().state(), QProcess::Running);
        feed.process().closeWriteChannel();
        QVERIFY(feed.process().waitForFinished(30000));
        QCOMPARE(feed.process().exitCode(), 0);
    }

    // A telegram cut off part-way costs one line when the next one begins; the pipe
    // stays open, so nothing but the next telegram can end it.
    void cutOffTelegramsInOpenPipe()
    {
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("-")});
        // The pieces are 400 bytes of forecast 1 (telegram 1), forecast 2 (telegram 2), a Report
        // element with an unclosed comment (telegram 3), and forecast 3 (telegram 4).
        feed.process().write(ForecastNumber(1).left(400) + "\n" + ForecastNumber(2) + "\n<Report><!-- cut\n" + ForecastNumber(3));
        // Forecasts 2 and 3 are forwarded even though each follows a broken piece.
        QTRY_COMPARE(WithoutReadTimes(feed.out()), (QStringList{ForecastLine(2), ForecastLine(3)}));
        QTRY_COMPARE(feed.err().size(), 2);
        QVERIFY2(feed.err().at(0).startsWith(QStringLiteral("rumbla-feed: standard input, telegram 1: not XML: ")),
                 qPrintable(feed.err().at(0)));
        QVERIFY2(feed.err().at(1).startsWith(QStringLiteral("rumbla-feed: standard input, telegram 3: not an early-warning telegram")),
                 qPrintable(feed.err().at(1)));
        QCOMPARE(feed.process().state(), QProcess::Running);
        feed.process().closeWriteChannel();
        QVERIFY(feed.process().waitForFinished(30000));
        // The earlier errors give exit code 1 once input ends.
        QCOMPARE(feed.process().exitCode(), 1);
    }

    // A telegram of a million nested elements (6.7 MB) is refused at once and holds up
    // nothing behind it.
    void deepTelegramRefused()
    {
        const int depth = 1000000;
        QByteArray deep = "<?xml version=\"1.0\"?><Report xmlns=\"http://xml.kishou.go.jp/jmaxml1/\">";
        // 1,000,000 × 3 bytes of <a> plus 1,000,000 × 4 bytes of </a> make 7,000,000 bytes, about
        // 6.7 MiB, far above the 1 MiB limit.
        deep += QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</Report>\n";
        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("-")});
        QElapsedTimer clock;
        clock.start();
        feed.process().write(deep + ForecastNumber(1));
        // The 300 s wait keeps a slow refusal from failing as a timeout, so the elapsed check
        // below can report how long it took.
        QTRY_COMPARE_WITH_TIMEOUT(WithoutReadTimes(feed.out()), QStringList{ForecastLine(1)}, 300000);
        const qint64 elapsed = clock.elapsed();
        qInfo("refused and forwarded the next in %lld ms", elapsed);
        // The elapsed time includes writing the whole stream to the pipe.
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
        // One error line covers the whole deep telegram.
        QCOMPARE(feed.err(), QStringList{QStringLiteral("rumbla-feed: standard input, telegram 1: larger than 1 MiB")});
        feed.process().closeWriteChannel();
        QVERIFY(feed.process().waitForFinished(30000));
    }

    void usage_data()
    {
        // Each row must end with exit code 2, nothing on standard output, and a single error line
        // starting with its message.
        const QString file = FixturePath(QStringLiteral("forecast.xml"));
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no place") << QStringList{QStringLiteral("--print"), file} << "--lat and --lon are required";
        QTest::newRow("no longitude") << QStringList{QStringLiteral("--lat"), QStringLiteral("35"), file}
                                      << "--lat and --lon are required";
        QTest::newRow("latitude out of range") << QStringList{QStringLiteral("--lat"), QStringLiteral("91"), QStringLiteral("--lon"),
                                                              QStringLiteral("139"), file}
                                               << "--lat must be decimal degrees from -90 to 90";
        QTest::newRow("longitude not a number") << QStringList{QStringLiteral("--lat"), QStringLiteral("35"), QStringLiteral("--lon"),
                                                               QStringLiteral("east"), file}
                                                << "--lon must be decimal degrees from -180 to 180";
        QTest::newRow("area out of range") << FeedPlaceArguments() + QStringList{QStringLiteral("--area"), QStringLiteral("1000"), file}
                                           << "--area must be an area code from 0 to 999";
        QTest::newRow("no source") << FeedPlaceArguments() + QStringList{QStringLiteral("--print")}
                                   << "give exactly one source";
        // A watched folder plus a file counts as two sources.
        QTest::newRow("two sources") << FeedPlaceArguments() + QStringList{QStringLiteral("--watch"), QDir::tempPath(), file}
                                     << "give exactly one source";
        QTest::newRow("watch a file") << FeedPlaceArguments() + QStringList{QStringLiteral("--watch"), file}
                                      << "--watch: " + file + " is no folder";
        // An http URL is refused with the same wss message as a plain ws URL to another host.
        QTest::newRow("ws with http") << FeedPlaceArguments() + QStringList{QStringLiteral("--ws"), QStringLiteral("http://127.0.0.1/")}
                                      << "--ws needs a wss:// URL (ws:// only to 127.0.0.1, ::1 or localhost)";
        QTest::newRow("plain ws to another host")
            << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("wolfx"), QStringLiteral("--wolfx-url"),
                                                  QStringLiteral("ws://192.0.2.1/jma_eew")}
            << "--wolfx-url needs a wss:// URL (ws:// only to 127.0.0.1, ::1 or localhost)";
        QTest::newRow("plain http to another host")
            << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("p2pquake"), QStringLiteral("--p2pquake-api"),
                                                  QStringLiteral("http://example.com/v2")}
            << "--p2pquake-api needs a https:// URL (http:// only to 127.0.0.1, ::1 or localhost)";
        QTest::newRow("file and source") << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("wolfx"), file}
                                         << "give exactly one source";
        // The wss URL itself is acceptable, so only the second source causes the error.
        QTest::newRow("watch and ws") << FeedPlaceArguments() + QStringList{QStringLiteral("--watch"), QDir::tempPath(),
                                                                            QStringLiteral("--ws"), QStringLiteral("wss://example.com/")}
                                      << "give exactly one source";
        QTest::newRow("unknown source") << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("jma")}
                                        << "--source: unknown source \"jma\"";
        // This row passes only because FeedProcess removes RUMBLA_DMDATA_KEY from the child's
        // environment.
        QTest::newRow("dmdata without key") << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("dmdata")}
                                            << "dmdata needs an API key: --dmdata-key-file FILE or RUMBLA_DMDATA_KEY";
        // The classes option is checked even when the source is not dmdata.
        QTest::newRow("unknown class") << FeedPlaceArguments() + QStringList{QStringLiteral("--source"), QStringLiteral("wolfx"),
                                                                             QStringLiteral("--dmdata-classes"), QStringLiteral("realtime")}
                                       << "--dmdata-classes takes forecast, warning or forecast,warning";
        QTest::newRow("stdin end without a live source")
            << FeedPlaceArguments() + QStringList{QStringLiteral("--exit-with-stdin"), QStringLiteral("--watch"), QDir::tempPath()}
            << "--exit-with-stdin needs --source or --ws";
        QTest::newRow("unknown option") << FeedPlaceArguments() + QStringList{QStringLiteral("--verbose"), file}
                                        << "Unknown option 'verbose'";
        // FeedPlaceArguments already gives --lat, so this one is the second.
        QTest::newRow("twice") << FeedPlaceArguments() + QStringList{QStringLiteral("--lat"), QStringLiteral("1"), file}
                               << "--lat given more than once";
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        FeedProcess feed;
        // Exit code 2 marks bad usage, as distinct from 1 for bad input.
        QCOMPARE(feed.run(arguments), 2);
        QCOMPARE(feed.out(), QStringList());
        QCOMPARE(feed.err().size(), 1);
        QVERIFY2(feed.err().constFirst().startsWith(QStringLiteral("rumbla-feed: ") + message), qPrintable(feed.err().constFirst()));
    }

    void help()
    {
        FeedProcess feed;
        // Help needs no place arguments and is written to standard output.
        QCOMPARE(feed.run({QStringLiteral("--help")}), 0);
        QVERIFY(feed.out().constFirst().startsWith(QStringLiteral("Usage: rumbla-feed --lat DEG --lon DEG")));
        QCOMPARE(feed.err(), QStringList());
    }

    // New files only, .xml only, taken once written or moved in; files that arrive
    // together go in name order; the end of the folder ends the feeder.
    void watchFolder()
    {
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("incoming"));
        const QString staging = root.filePath(QStringLiteral("staging"));
        QVERIFY(QDir().mkdir(dir) && QDir().mkdir(staging));
        // This file exists before the feeder starts, so it must never be forwarded.
        QVERIFY(WriteFile(dir + QStringLiteral("/present.xml"), FixtureBytes(QStringLiteral("drill.xml"))));

        FeedProcess feed;
        feed.start(FeedPlaceArguments() + QStringList{QStringLiteral("--print"), QStringLiteral("--watch"), dir});
        // Waits for the watching message so that later files count as new.
        QTRY_VERIFY(feed.told(QStringLiteral("watching ")));

        // Holds a valid forecast but is not .xml, so it must be skipped.
        QVERIFY(WriteFile(dir + QStringLiteral("/note.txt"), ForecastNumber(9)));
        QVERIFY(WriteFile(dir + QStringLiteral("/written.xml"), ForecastNumber(1)));
        QTRY_COMPARE(WithoutReadTimes(feed.out()), QStringList{ForecastLine(1)});

        // Stopped, the feeder finds both moves waiting at once.
        QVERIFY(WriteFile(staging + QStringLiteral("/b.xml"), ForecastNumber(3)));
        // Each file is written outside the watched folder first, so only the rename brings it in,
        // already complete.
        QVERIFY(WriteFile(staging + QStringLiteral("/a.xml"), ForecastNumber(2)));
        ::kill(pid_t(feed.process().processId()), SIGSTOP);
        // b moves before a, yet a's forecast 2 must come out first, since files found together go
        // in name order.
        QVERIFY(QFile::rename(staging + QStringLiteral("/b.xml"), dir + QStringLiteral("/b.xml")));
        QVERIFY(QFile::rename(staging + QStringLiteral("/a.xml"), dir + QStringLiteral("/a.xml")));
        ::kill(pid_t(feed.process().processId()), SIGCONT);
        QTRY_COMPARE(WithoutReadTimes(feed.out()), (QStringList{ForecastLine(1), ForecastLine(2), ForecastLine(3)}));

        QVERIFY(WriteFile(dir + QStringLiteral("/bad.xml"), "oops"));
        // A bad file is reported with its full path but does not stop the watch.
        QTRY_VERIFY(feed.told(dir + QStringLiteral("/bad.xml: not XML: ")));

        // Removing the watched folder ends the feeder with exit code 1.
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(feed.process().waitForFinished(30000));
        QCOMPARE(feed.process().exitCode(), 1);
        QVERIFY(feed.told(QStringLiteral("is gone")));
        // Three lines in all: present.xml, note.txt and bad.xml produced none.
        QCOMPARE(feed.out().size(), 3);
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication, whose event loop the QTRY_ macros spin to
// deliver the child's output.
QTEST_GUILESS_MAIN(TestFeedCli)
#include "tst_feedcli.moc"
