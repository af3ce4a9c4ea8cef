// The relay's feeder child: the real rumbla-feed against the local stand-ins of the services.
#include "logcapture.h"
#include "app/feedchild.h"
#include "settingsfile/settingsfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// Lets TFeedSettings travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(TFeedSettings)

namespace {

// fakesources.py in one mode, with its ports and everything it has told so far.
class FakeService
{
public:
    // Starts the script under python3 in the given mode and waits, up to 20 s for each read, for
    // its first line: a JSON object with the HTTP and WebSocket ports. If no line comes, both
    // ports stay 0, which each test checks before it goes on.
    explicit FakeService(const QString &mode)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FAKE_SOURCES), mode});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        if (m_process.canReadLine()) {
            const QJsonObject first = QJsonDocument::fromJson(m_process.readLine()).object();
            http = first.value(QStringLiteral("http")).toInt();
            ws = first.value(QStringLiteral("ws")).toInt();
        }
    }
    // Kills the script and waits for it, so no server outlives its test.
    ~FakeService()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Each order is one JSON line on the script's standard input.
    void order(const QByteArray &json) { m_process.write(json + '\n'); }
    // readAllStandardOutput drains what it returns, so everything is kept in m_told; this lets
    // callers count events across calls, such as three "open" lines after three connections. The
    // port line read in the constructor is not part of it.
    QByteArray told()
    {
        m_told += m_process.readAllStandardOutput();
        return m_told;
    }

    int http = 0;
    int ws = 0;

private:
    QProcess m_process;
    QByteArray m_told;
};

// Wolfx settings aimed at the fake's WebSocket port; latitude and longitude are set because
// rumbla-feed refuses a command line without them, as the usage row below shows.
TFeedSettings Wolfx(const FakeService &fake)
{
    TFeedSettings s;
    s.Wolfx = true;
    s.WolfxUrl = QStringLiteral("ws://127.0.0.1:%1/jma_eew").arg(fake.ws);
    s.Latitude = QStringLiteral("35.68");
    s.Longitude = QStringLiteral("139.77");
    return s;
}

// The /proc cmdline file holds the arguments separated by NUL bytes; substring checks still work
// on it, and a process that has gone gives an empty array.
QByteArray CommandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps only the INFO lines of the captured log page.
QStringList InfoLines(const LogCapture &log)
{
    return log.pageLines.filter(QStringLiteral("INFO  - "));
}

} // namespace

class TestFeedChild : public QObject
{
    Q_OBJECT
private slots:
    void commandFromSettings_data();
    void commandFromSettings();
    void restartsOnChangeAtMostOnceASecondAndAfterItsEnd();
    void stoppedSourcesWaitForOtherSettings();
    void childThatCannotRunWaitsForOtherSettings_data();
    void childThatCannotRunWaitsForOtherSettings();
};

void TestFeedChild::commandFromSettings_data()
{
    QTest::addColumn<TFeedSettings>("settings");
    QTest::addColumn<QString>("statusFile");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");

    TFeedSettings wolfx;
    wolfx.Wolfx = true;
    // With one source and nothing else set, no URL or position options are passed.
    QTest::newRow("one source") << wolfx << "/run/s.json"
                                << QStringList{"--source", "wolfx", "--status-file", "/run/s.json", "--exit-with-stdin"}
                                << QString();

    TFeedSettings all;
    all.DMData = all.Wolfx = all.P2PQuake = all.Drills = true;
    all.DMDataKey = QStringLiteral("key-7f3a");
    all.Latitude = QStringLiteral("35.68");
    all.Longitude = QStringLiteral("139.77");
    all.Area = QStringLiteral("350");
    all.DMDataApi = QStringLiteral("http://127.0.0.1:1/v2");
    all.WolfxUrl = QStringLiteral("ws://127.0.0.1:2/jma_eew");
    all.P2PQuakeUrl = QStringLiteral("ws://127.0.0.1:3/v2/ws");
    all.P2PQuakeApi = QStringLiteral("http://127.0.0.1:4/v2");
    // The key never appears among the arguments; it is returned separately in Key, and Area is not
    // passed on at all.
    QTest::newRow("every setting, the area stays here")
        << all << "/run/s.json"
        << QStringList{"--source", "dmdata", "--source", "wolfx", "--source", "p2pquake", "--drills",
                       "--dmdata-api", "http://127.0.0.1:1/v2", "--wolfx-url", "ws://127.0.0.1:2/jma_eew",
                       "--p2pquake-url", "ws://127.0.0.1:3/v2/ws", "--p2pquake-api", "http://127.0.0.1:4/v2",
                       "--lat", "35.68", "--lon", "139.77", "--status-file", "/run/s.json", "--exit-with-stdin"}
        << "key-7f3a";

    TFeedSettings keyUnused = wolfx;
    keyUnused.DMDataKey = QStringLiteral("key-7f3a");
    // A key whose source is off is dropped, and an empty status file path leaves out
    // --status-file.
    QTest::newRow("a key without its source, no runtime folder")
        << keyUnused << QString() << QStringList{"--source", "wolfx", "--exit-with-stdin"} << QString();
}

void TestFeedChild::commandFromSettings()
{
    QFETCH(TFeedSettings, settings);
    QFETCH(QString, statusFile);
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);

    const TFeedCommand command = FeedCommand(settings, statusFile);
    QCOMPARE(command.Arguments, arguments);
    QCOMPARE(command.Key, key);
    // The relay's own key never reaches the child; the settings' key only through its environment.
    QProcessEnvironment base;
    base.insert(QStringLiteral("RUMBLA_DMDATA_KEY"), QStringLiteral("relay-key"));
    base.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    const QProcessEnvironment env = FeedEnvironment(base, command);
    QCOMPARE(env.value(QStringLiteral("RUMBLA_DMDATA_KEY")), key);
    // With no key the variable is removed, not set to an empty value.
    QCOMPARE(env.contains(QStringLiteral("RUMBLA_DMDATA_KEY")), !key.isEmpty());
    QCOMPARE(env.value(QStringLiteral("TZ")), QStringLiteral("Asia/Tokyo"));
}

void TestFeedChild::restartsOnChangeAtMostOnceASecondAndAfterItsEnd()
{
    const LogCapture log;
    FakeService fake(QStringLiteral("wolfx"));
    QVERIFY(fake.ws > 0);
    // The status file goes in the log capture's folder, which the test owns.
    auto child = std::make_unique<TFeedChild>(QStringLiteral(FEED_BIN), log.dir.filePath(QStringLiteral("status.json")));
    QList<qint64> startedAt;
    QElapsedTimer clock;
    clock.start();
    // Records the elapsed milliseconds at each start, which are used below to check the spacing
    // between restarts.
    connect(child.get(), &TFeedChild::started, this, [&] { startedAt.append(clock.elapsed()); });

    TFeedSettings settings = Wolfx(fake);
    child->Apply(settings);
    QTRY_COMPARE(startedAt.size(), 1);
    const qint64 first = child->ProcessId();
    // The program replaces its fork soon after "started".
    QTRY_VERIFY(CommandLine(first).contains("--exit-with-stdin"));
    // The fake reports "open" once the child has connected.
    QTRY_VERIFY(fake.told().contains("\"open\""));

    // The same settings keep the child; two changes in a row give one new child, with the last.
    child->Apply(settings);
    settings.Drills = true;
    child->Apply(settings);
    settings.Latitude = QStringLiteral("34.69");
    child->Apply(settings);
    QTRY_COMPARE_WITH_TIMEOUT(startedAt.size(), 2, 10000);
    // The starts are at least 900 ms apart, a margin under the one-second limit.
    QVERIFY2(startedAt[1] - startedAt[0] >= 900, qPrintable(QString::number(startedAt[1] - startedAt[0])));
    const qint64 second = child->ProcessId();
    QVERIFY(second != first);
    QTRY_VERIFY(CommandLine(second).contains("--drills"));
    QVERIFY(CommandLine(second).contains("34.69"));
    // The first child is gone from /proc and is not left running beside the second.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(first)));

    QTRY_COMPARE(fake.told().count("\"open\""), 2);

    // A child that ends by itself comes back after the first pause.
    ::kill(pid_t(second), SIGKILL);
    QTRY_COMPARE(child->CurrentState(), TFeedChild::State::Waiting);
    QTRY_COMPARE_WITH_TIMEOUT(startedAt.size(), 3, 5000);
    QVERIFY(InfoLines(log).filter(QStringLiteral("TRumblaProgram.FeedChild:rumbla-feed ended (killed); started again in ")).size() == 1);
    QTRY_COMPARE(fake.told().count("\"open\""), 3);

    // No source: no child, which closes its connection properly.
    child->Apply(TFeedSettings());
    QTRY_COMPARE(child->CurrentState(), TFeedChild::State::Off);
    // WebSocket close code 1000 is counted twice: once from the first child when it was replaced,
    // and once now; the killed second child never sent one.
    QTRY_COMPARE(fake.told().count("\"code\": 1000"), 2);

    // At the end too, well within the 2 s.
    child->Apply(Wolfx(fake));
    QTRY_COMPARE(startedAt.size(), 4);
    QTRY_COMPARE(fake.told().count("\"open\""), 4);
    const qint64 last = child->ProcessId();
    QElapsedTimer ending;
    ending.start();
    // Destroying the TFeedChild ends its child within 2.5 s, and that child also closes with 1000,
    // the third such close.
    child.reset();
    QVERIFY(ending.elapsed() < 2500);
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(last)));
    QTRY_COMPARE(fake.told().count("\"code\": 1000"), 3);
    // None of these events logs an error.
    QCOMPARE(log.errorLines(), QStringList());
}

void TestFeedChild::stoppedSourcesWaitForOtherSettings()
{
    const LogCapture log;
    FakeService fake(QStringLiteral("dmdata"));
    QVERIFY(fake.http > 0);
    // The fake answers the REST call with 401, which the child reports as a refused key.
    fake.order(R"({"rest": [401, {"status": "error", "error": {"message": "Authorization required.", "code": 401}}]})");
    TFeedChild child(QStringLiteral(FEED_BIN), QString());
    QSignalSpy problem(&child, &TFeedChild::problemChanged);
    TFeedSettings settings;
    settings.DMData = true;
    settings.DMDataKey = QStringLiteral("dmdata-secret-51c2");
    settings.DMDataApi = QStringLiteral("http://127.0.0.1:%1/v2").arg(fake.http);
    settings.Latitude = QStringLiteral("35.68");
    settings.Longitude = QStringLiteral("139.77");
    child.Apply(settings);

    QTRY_COMPARE(child.CurrentState(), TFeedChild::State::Stopped);
    // Exactly one problemChanged and one FeedChild log line: the stop is reported once, and the
    // child's own INFO line reaches the log with its source name.
    QCOMPARE(problem.size(), 1);
    QVERIFY(child.Problem().contains(QStringLiteral("すべての受信元が止まりました")));
    QCOMPARE(log.count(QStringLiteral("TRumblaProgram.FeedChild")), 1);
    QVERIFY(InfoLines(log).filter(QStringLiteral("-rumbla-feed:dmdata: stopped: the API key was refused")).size() == 1);
    // The same settings again keep it Stopped at once, without a new run.
    child.Apply(settings);
    QCOMPARE(child.CurrentState(), TFeedChild::State::Stopped);

    // Another key: the next socket start is answered, and the problem is gone.
    settings.DMDataKey = QStringLiteral("dmdata-secret-9e04");
    child.Apply(settings);
    // The problem is cleared as soon as Apply gets other settings, before the new child connects.
    QCOMPARE(child.Problem(), QString());
    QTRY_VERIFY(fake.told().contains("\"open\""));
    QCOMPARE(child.CurrentState(), TFeedChild::State::Running);
    // HTTP Basic credentials with the new key as user name and an empty password reached the fake,
    // so the new key is in use.
    QVERIFY(fake.told().contains("Basic " + QByteArray("dmdata-secret-9e04:").toBase64()));
    // Neither key appears anywhere in the log page.
    QVERIFY(!log.pageLines.join('\n').contains(QStringLiteral("dmdata-secret")));
}

void TestFeedChild::childThatCannotRunWaitsForOtherSettings_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<int>("errorLines");
    // A missing program is said once; each run that is refused is said.
    QTest::newRow("missing") << "/nonexistent/rumbla-feed" << "35.68" << "rumbla-feed が見つかりません"
                             << "TRumblaProgram.FeedChild:rumbla-feed not found: /nonexistent/rumbla-feed" << 1;
    // An empty latitude makes the real rumbla-feed refuse its command line, and the problem quotes
    // its message.
    QTest::newRow("usage") << FEED_BIN << "" << "rumbla-feed が設定を受け付けません: --lat and --lon are required"
                           << "TRumblaProgram.FeedChild:rumbla-feed refused its command line: --lat and --lon are required" << 2;
}

void TestFeedChild::childThatCannotRunWaitsForOtherSettings()
{
    QFETCH(QString, program);
    QFETCH(QString, latitude);
    QFETCH(QString, problem);
    QFETCH(QString, errorLine);
    QFETCH(int, errorLines);
    const LogCapture log;
    TFeedChild child(program, QString());
    TFeedSettings settings;
    settings.Wolfx = true;
    settings.WolfxUrl = QStringLiteral("ws://127.0.0.1:9/jma_eew");
    settings.Latitude = latitude;
    child.Apply(settings);
    // Both a missing program and a refused command line end in Stopped, with a problem that starts
    // with the row's text.
    QTRY_COMPARE(child.CurrentState(), TFeedChild::State::Stopped);
    QVERIFY2(child.Problem().startsWith(problem), qPrintable(child.Problem()));
    QCOMPARE(child.CurrentState(), TFeedChild::State::Stopped);
    // Other settings with the same fault.
    settings.Drills = true;
    // Applying other settings tries again: a missing program adds no error line, while a refused
    // command line adds one more, which reaches the errorLines count.
    child.Apply(settings);
    QTRY_COMPARE(log.errorLines().size(), errorLines);
    QTRY_COMPARE(child.CurrentState(), TFeedChild::State::Stopped);
    QVERIFY(child.Problem().startsWith(problem));
    // Every error line carries the row's text.
    for (const QString &line : log.errorLines())
        QVERIFY2(line.contains(errorLine), qPrintable(line));
}

// Runs under a QCoreApplication, whose event loop the QTRY macros spin so that QProcess and the
// signals can deliver.
QTEST_GUILESS_MAIN(TestFeedChild)
#include "tst_feedchild.moc"
