/*
 * Tests for LogError, LogInfo and RepeatedComplaint, run under LogCapture, whose dir is where the
 * log files appear and whose pageLines collects the lines shown on the page. Each call appends one
 * line to the log for its level: a timestamp, the place, a colon and the message, ended by CR LF,
 * in UTF-8 with no mark. It also gives one page line prefixed by the level. A failed write throws
 * Failure and shows nothing, and RepeatedComplaint logs the first report at once and sums up later
 * ones when its interval ends.
 */
#include "common/failure.h"
#include "common/repeatedcomplaint.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void writesFileAndPageLines_data();
    void writesFileAndPageLines();
    void appendsToExistingLog();
    void unwritableLogRaises_data();
    void unwritableLogRaises();
    void repeatedComplaintIsHeldBack();
};

namespace {

using LogFunction = void (*)(const QString &, const QString &);

// Returns a marker on failure, so a missing log fails the comparison rather than this helper.
QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Regex for the timestamp that starts each line, year/month/day hour:minute:second, then the '-'
// before the place.
const QString stamp = QStringLiteral(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d-)");

} // namespace

void TestLog::writesFileAndPageLines_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::newRow("error, Japanese") << true << QStringLiteral("TSendMailForm.ReadIni")
                                     << QStringLiteral("設定ファイルを読めません");
    QTest::newRow("info, Japanese label") << false << QStringLiteral("会社のアカウント")
                                          << QStringLiteral("Connected.");
    QTest::newRow("error, empty") << true << QString() << QString();
    QTest::newRow("error, line breaks kept") << true << QStringLiteral("Encrypt")
                                             << QStringLiteral("one\r\ntwo");
}

// Writes the same line twice, so the check covers appending and also that only the log for that
// level is created.
void TestLog::writesFileAndPageLines()
{
    QFETCH(bool, error);
    QFETCH(QString, where);
    QFETCH(QString, message);
    LogCapture log;
    const LogFunction write = error ? LogError : LogInfo;
    write(where, message);
    write(where, message);

    const QString fileName = log.dir.filePath(error ? QStringLiteral("RumblaError.log")
                                                    : QStringLiteral("RumblaInfo.log"));
    const QByteArray bytes = readAll(fileName);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // where and message are escaped so dots and CR LF match literally. An embedded CR LF stays in
    // the message, and the line end follows after it.
    const QString line = stamp + QRegularExpression::escape(where + QLatin1Char(':') + message) + "\r\n";
    const QRegularExpression fileText(QStringLiteral("^") + line + line + QStringLiteral("$"));
    QVERIFY2(fileText.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
    // Round-tripping through UTF-8 shows the file holds valid UTF-8.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    QVERIFY(!QFile::exists(log.dir.filePath(error ? QStringLiteral("RumblaInfo.log")
                                                  : QStringLiteral("RumblaError.log"))));

    // Page lines pad the level to one width, 'INFO  - ' against 'ERROR - ', and carry no line end.
    const QRegularExpression pageLine(
        QStringLiteral("^") + (error ? QStringLiteral("ERROR - ") : QStringLiteral("INFO  - ")) + stamp
        + QRegularExpression::escape(where + QLatin1Char(':') + message) + QStringLiteral("$"));
    QCOMPARE(log.pageLines.size(), 2);
    for (const QString &page : std::as_const(log.pageLines))
        QVERIFY2(pageLine.match(page).hasMatch(), qPrintable(page));
}

void TestLog::appendsToExistingLog()
{
    LogCapture log;
    const QString fileName = log.dir.filePath(QStringLiteral("RumblaError.log"));
    // The earlier content, even its unterminated last line, must stay at the start of the file.
    const QByteArray earlier = "2014/01/12 21:45:22-StrToDateTimeEx2:earlier\r\nno line end";
    {
        QFile f(fileName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    LogError(QStringLiteral("地震"), QStringLiteral("later"));
    const QByteArray bytes = readAll(fileName);
    QVERIFY2(bytes.startsWith(earlier), bytes.constData());
    QVERIFY(bytes.endsWith(QStringLiteral("地震:later\r\n").toUtf8()));

    // Once the file is removed, the next call creates it again holding just its own line.
    QVERIFY(QFile::remove(fileName));
    LogError(QStringLiteral("Encrypt"), QStringLiteral("again"));
    QVERIFY(QRegularExpression(QStringLiteral("^") + stamp + QStringLiteral("Encrypt:again\r\n$"))
                .match(QString::fromUtf8(readAll(fileName)))
                .hasMatch());
}

void TestLog::unwritableLogRaises_data()
{
    QTest::addColumn<bool>("logIsFolder");
    QTest::newRow("log name is taken by a folder") << true;
    QTest::newRow("log folder is a file") << false;
}

// Either the log's own name is a folder, or ExeDir names a plain file so the log's folder cannot
// exist. Both must throw Failure, show no page line and leave kept.txt alone.
void TestLog::unwritableLogRaises()
{
    QFETCH(bool, logIsFolder);
    LogCapture log;
    const QString kept = log.dir.filePath(QStringLiteral("kept.txt"));
    {
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier lines\r\n");
    }
    if (logIsFolder)
        QVERIFY(QDir(log.dir.path()).mkdir(QStringLiteral("RumblaError.log")));
    else
        ExeDir = kept;

    QVERIFY_THROWS_EXCEPTION(Failure, LogError(QStringLiteral("TSendMailForm.ReadIni"),
                                               QStringLiteral("message")));
    QCOMPARE(log.pageLines, QStringList());
    QCOMPARE(readAll(kept), QByteArray("earlier lines\r\n"));
}

void TestLog::repeatedComplaintIsHeldBack()
{
    LogCapture log;
    const auto lastLine = [&log] { return log.errorLines().last(); };
    // With a 500 ms interval, five quick reports give one line at once, and the other four are
    // summed later in one line with the last message and the count.
    RepeatedComplaint complaint(QStringLiteral("Peer.Read"), std::chrono::milliseconds(500));
    for (int i = 1; i <= 5; ++i)
        complaint.report(QStringLiteral("bad %1").arg(i));
    QCOMPARE(log.errorLines().size(), 1);
    QVERIFY(lastLine().endsWith(QLatin1String("-Peer.Read:bad 1")));

    // The interval's end tells the rest on its own; a single one needs no count.
    QTRY_COMPARE(log.errorLines().size(), 2);
    QVERIFY2(lastLine().endsWith(QLatin1String("-Peer.Read:bad 5 (repeated 4 times since the last line)")),
             qPrintable(lastLine()));
    // After the summary a new report is held until the end of the next interval, and since it is
    // alone it is logged with no count.
    complaint.report(QStringLiteral("bad 6"));
    QCOMPARE(log.errorLines().size(), 2);
    QTRY_COMPARE(log.errorLines().size(), 3);
    QVERIFY(lastLine().endsWith(QLatin1String("-Peer.Read:bad 6")));
}

QTEST_MAIN(TestLog)

#include "tst_log.moc"
