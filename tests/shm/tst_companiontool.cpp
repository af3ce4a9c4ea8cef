/*
 * Drives the companion tool as a child process and checks its effects from outside: the bytes of
 * the live section file, the tool's exit code and standard error, and the records a
 * CompanionListener in this process receives. Tests that post need the listener created and
 * listening before the tool starts, and the event loop running while the tool runs, so each record
 * is handled and acknowledged. The Relay helper plays the reading program: it follows Received and
 * MMF_Init to collect the stored lines in order. Each test starts and ends with no section file,
 * and cleanup fails the test if anything logged an error line.
 */
#include "logcapture.h"
#include "processrun.h"
#include "sectionfile.h"

#include "platform/companionlistener.h"
#include "platform/companionmessages.h"
#include "platform/companionsocket.h"
#include "platform/uniquefd.h"
#include "shm/companionsender.h"
#include "shm/mmfilestringlist.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>

using namespace CompanionMessage;

using Record = QList<QVariant>;
using Records = QList<Record>;

class TestCompanionTool : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts with no section file, so a command that needs one finds none unless the
    // test creates it first.
    void init() { QFile::remove(SectionFile::path(LiveSectionName)); }
    void cleanup()
    {
        QFile::remove(SectionFile::path(LiveSectionName));
        // LogCapture keeps the lines logged during the test, and any error line among them fails
        // the test.
        QVERIFY(m_log.errorLines().isEmpty());
    }
    void addWritesTheSectionLayout();
    void sendPostsReceivedAfterEachLine();
    void sendFromInputPostsEachLineAsItArrives();
    void clearEmptiesThenPostsInit();
    void postSendsOneRecord_data();
    void postSendsOneRecord();
    void nothingThereExitsOne_data();
    void nothingThereExitsOne();
    void badUsageExitsTwo_data();
    void badUsageExitsTwo();
    void fullSectionIsReported();
    void sendGoesOnPastAFullSection();
    void lineThatNeverFitsIsReported();
    void postReturnsOnceHandled();
    void unansweredSendGivesUp();
    void createAndRemove();
    void helpListsEveryCommand();

private:
    LogCapture m_log;  // the listener and the reader here log nothing in these cases
};

namespace {

// Runs the tool to its end with the event loop running, so that a listener in this
// process handles and acknowledges what the tool posts.
ProcessRun companion(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess process;
    return RunToEnd(process, QStringLiteral(RUMBLA_COMPANION), args, input);
}

// Builds the same argument list that messageReceived carries, so a QSignalSpy entry compares equal
// to it. wParam and lParam default to zero for messages that carry no values.
Record record(quint32 message, qint32 wParam = 0, qint32 lParam = 0)
{
    return {QVariant::fromValue(message), QVariant::fromValue(wParam), QVariant::fromValue(lParam)};
}

// One line of text on standard error, nothing more.
bool isOneLine(const QByteArray &text)
{
    // Requires exactly one newline, placed at the end, and at least one character before it, so an
    // empty message fails.
    return text.endsWith('\n') && text.count('\n') == 1 && text.size() > 1;
}

} // namespace

void TestCompanionTool::addWritesTheSectionLayout()
{
    QCOMPARE(companion({QStringLiteral("add"), QStringLiteral("A"), QStringLiteral("地震")}).exitCode, 0);
    // A second run loads the header first and appends.
    QCOMPARE(companion({QStringLiteral("add"), QStringLiteral("最大震度5弱")}).exitCode, 0);

    const QByteArray section = SectionFile::bytes(LiveSectionName);
    QCOMPARE(section.size(), 32768);
    QCOMPARE(SectionFile::count(section), 3);
    // Count takes 4 bytes, then come 32 StartAdr slots and 32 Size slots, so text begins at 4 +
    // 128 + 128 = 260. Sizes are in UTF-16 bytes: "A" is 2, "地震" is 4 and "最大震度5弱" is 12, which
    // gives starts of 260, 262 and 266.
    const QList<QPair<qint32, qint32>> startAndSize{{260, 2}, {262, 4}, {266, 12}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(SectionFile::startAdr(section, i), startAndSize[i].first);
        QCOMPARE(SectionFile::size(section, i), startAndSize[i].second);
    }
    // The slot after the last entry holds the next free offset, 266 + 12 = 278, and every byte
    // from there to 32768 is still zero.
    QCOMPARE(SectionFile::startAdr(section, 3), 278);
    QCOMPARE(section.mid(260, 18), SectionFile::utf16le(QStringLiteral("A地震最大震度5弱")));
    QCOMPARE(section.mid(278).count('\0'), 32768 - 278);

    const ProcessRun dump = companion({QStringLiteral("dump")});
    QCOMPARE(dump.exitCode, 0);
    QCOMPARE(QString::fromUtf8(dump.out), QStringLiteral("A\n地震\n最大震度5弱\n"));
}

void TestCompanionTool::sendPostsReceivedAfterEachLine()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    QCOMPARE(companion({QStringLiteral("send"), QStringLiteral("one"), QStringLiteral("two")}).exitCode, 0);
    QTRY_COMPARE(spy.count(), 2);
    // One Received is posted per line, each with zero wParam and lParam.
    QCOMPARE(Records(spy), (Records{record(Received), record(Received)}));
    TMMFileStringList reader(false, false);
    QCOMPARE(reader.Count(), 2);
    QCOMPARE(reader.GetString(1), QStringLiteral("two"));
}

void TestCompanionTool::sendFromInputPostsEachLineAsItArrives()
{
    QVERIFY(companion({QStringLiteral("create")}).exitCode == 0);
    TMMFileStringList reader(false, false);
    CompanionListener listener;
    QVERIFY(listener.listen());
    // At each Received the line it announces must already be in the section.
    QStringList seenAtArrival;
    // The nth Received reads entry n, so a post sent before its line was written would read a
    // wrong or missing string.
    connect(&listener, &CompanionListener::messageReceived, this,
            [&] { seenAtArrival.append(reader.GetString(int(seenAtArrival.size()))); });

    QProcess process;
    process.start(QStringLiteral(RUMBLA_COMPANION), {QStringLiteral("send"), QStringLiteral("-")});
    // The carriage return is expected to be dropped from the stored line.
    process.write("first line\r\n");
    QTRY_COMPARE(seenAtArrival, QStringList{QStringLiteral("first line")});
    // The second line is written only after the first has been seen, which shows that lines are
    // sent as they are read and not at the end of input.
    process.write("第二報\n");
    QTRY_COMPARE(seenAtArrival.size(), 2);
    QCOMPARE(seenAtArrival.last(), QStringLiteral("第二報"));
    // Closing standard input ends the "send -" loop so the tool can exit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

void TestCompanionTool::clearEmptiesThenPostsInit()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    // add posts nothing, so the single record the spy counts comes from clear.
    QCOMPARE(companion({QStringLiteral("add"), QStringLiteral("old")}).exitCode, 0);
    QCOMPARE(companion({QStringLiteral("clear")}).exitCode, 0);
    QCOMPARE(SectionFile::count(SectionFile::bytes(LiveSectionName)), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), record(MMF_Init));
}

void TestCompanionTool::postSendsOneRecord_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Record>("expected");
    QTest::newRow("show") << QStringList{"show"} << record(ShowNow);
    QTest::newRow("received") << QStringList{"received"} << record(Received);
    QTest::newRow("close") << QStringList{"close"} << record(CloseNow);
    QTest::newRow("init") << QStringList{"init"} << record(MMF_Init);
    QTest::newRow("test") << QStringList{"test"} << record(TestSend);
    QTest::newRow("area") << QStringList{"area", "341"} << record(SendAreaCode, 341);
    QTest::newRow("negative area") << QStringList{"area", "-1"} << record(SendAreaCode, -1);
    // 4294967295 fits in 32 unsigned bits and arrives as the same bits read as qint32, which is
    // -1. The negative area above is passed through as it is.
    QTest::newRow("popup") << QStringList{"popup", "655368", "5"} << record(PopupCondition, 655368, 5);
    QTest::newRow("popup, all high bits") << QStringList{"popup", "4294967295", "0"} << record(PopupCondition, -1, 0);
}

void TestCompanionTool::postSendsOneRecord()
{
    QFETCH(QStringList, args);
    QFETCH(Record, expected);
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    QCOMPARE(companion(QStringList{QStringLiteral("post")} + args).exitCode, 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), expected);
}

void TestCompanionTool::nothingThereExitsOne_data()
{
    QTest::addColumn<QStringList>("args");
    // No listener is created here, and init removed the section, so each command finds nothing to
    // post to or read.
    QTest::newRow("post without a listener") << QStringList{"post", "show"};
    QTest::newRow("send without a listener") << QStringList{"send", "line"};
    QTest::newRow("clear without a listener") << QStringList{"clear"};
    QTest::newRow("dump without a section") << QStringList{"dump"};
    QTest::newRow("remove without a section") << QStringList{"remove"};
}

void TestCompanionTool::nothingThereExitsOne()
{
    QFETCH(QStringList, args);
    const ProcessRun run = companion(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(isOneLine(run.err), run.err.constData());
}

void TestCompanionTool::badUsageExitsTwo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"shake"};
    QTest::newRow("add without lines") << QStringList{"add"};
    QTest::newRow("send without lines") << QStringList{"send"};
    QTest::newRow("dump with an argument") << QStringList{"dump", "x"};
    QTest::newRow("post alone") << QStringList{"post"};
    QTest::newRow("unknown message") << QStringList{"post", "quake"};
    QTest::newRow("show with a value") << QStringList{"post", "show", "1"};
    QTest::newRow("area without a code") << QStringList{"post", "area"};
    QTest::newRow("area not a number") << QStringList{"post", "area", "12a"};
    // One past the largest 32-bit unsigned value is refused, unlike 4294967295 in the popup case.
    QTest::newRow("area beyond 32 bits") << QStringList{"post", "area", "4294967296"};
    QTest::newRow("popup with one value") << QStringList{"post", "popup", "1"};
}

void TestCompanionTool::badUsageExitsTwo()
{
    QFETCH(QStringList, args);
    const ProcessRun run = companion(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(isOneLine(run.err), run.err.constData());
    // Usage errors are reported before any section file is created.
    QVERIFY(!QFile::exists(SectionFile::path(LiveSectionName)));
}

void TestCompanionTool::fullSectionIsReported()
{
    QStringList lines{QStringLiteral("add")};
    // 31 short lines fill the entry count. An add beyond that is refused with exit 3, and the
    // count stays at 31.
    for (int i = 0; i < 31; ++i)
        lines.append(QString::number(i));
    QCOMPARE(companion(lines).exitCode, 0);
    const ProcessRun dropped = companion({QStringLiteral("add"), QStringLiteral("32nd")});
    QCOMPARE(dropped.exitCode, 3);
    QVERIFY2(isOneLine(dropped.err) && dropped.err.contains("not stored"), dropped.err.constData());
    QCOMPARE(SectionFile::count(SectionFile::bytes(LiveSectionName)), 31);
}

namespace {

// The program's side in small: a reading pass at each Received, back to entry 0 at MMF_Init.
class Relay
{
public:
    explicit Relay(CompanionListener &listener)
    {
        // The listener is the connection's context, so the connection ends with it. The lambda
        // takes only the message and ignores wParam and lParam.
        QObject::connect(&listener, &CompanionListener::messageReceived, &listener, [this](quint32 message) {
            if (message == MMF_Init) {
                // After MMF_Init the section restarts at entry 0, so the read position is reset
                // together with the reader.
                m_reader.Init();
                m_count = 0;
                ++inits;
            } else if (message == Received) {
                // Takes every entry past those already read, so nothing is lost if one pass covers
                // more than one new line.
                while (m_reader.Count() > m_count)
                    lines.append(m_reader.GetString(m_count++));
            }
        });
    }
    // Every line read so far, in order, across wraps.
    QStringList lines;
    // The number of MMF_Init records handled.
    int inits = 0;

private:
    TMMFileStringList m_reader{false, false};
    int m_count = 0;
};

} // namespace

void TestCompanionTool::sendGoesOnPastAFullSection()
{
    // A section filled earlier without a word to the program.
    QStringList earlier{QStringLiteral("add")};
    for (int i = 1; i <= 31; ++i)
        earlier.append(QStringLiteral("earlier %1").arg(i));
    // With all 31 entries used, the first sent line can only be stored after a wrap that the
    // program is told of with MMF_Init.
    QCOMPARE(companion(earlier).exitCode, 0);
    CompanionListener listener;
    QVERIFY(listener.listen());
    Relay relay(listener);
    QStringList lines;
    // Line i carries 7i x's. The 45 lines exceed the 31 entries of one filling, so a second wrap
    // follows during the run.
    for (int i = 1; i <= 45; ++i)
        lines.append(QStringLiteral("第%1報,%2").arg(i).arg(QString(i * 7, QLatin1Char('x'))));

    // All 45 at once: the tool must not outrun the reader at either wrap.
    const QByteArray input = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    const ProcessRun run = companion({QStringLiteral("send"), QStringLiteral("-")}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // The relay sees each earlier line once and then all 45 new lines in order, with one MMF_Init
    // for each wrap.
    QCOMPARE(relay.lines, earlier.mid(1) + lines);
    QCOMPARE(relay.inits, 2);
}

void TestCompanionTool::lineThatNeverFitsIsReported()
{
    QCOMPARE(companion({QStringLiteral("create")}).exitCode, 0);
    CompanionListener listener;
    QVERIFY(listener.listen());
    Relay relay(listener);
    // 16300 characters take 32600 bytes in UTF-16, and with the 260-byte header that exceeds the
    // 32768-byte section even when it is empty.
    const QString tooLong(16300, QLatin1Char('x'));
    const ProcessRun run = companion({QStringLiteral("send"), QStringLiteral("before"), tooLong, QStringLiteral("after")});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(isOneLine(run.err) && run.err.contains("not stored"), run.err.constData());
    // The lines around it still go through, and nothing was emptied for it.
    QCOMPARE(relay.lines, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    // No MMF_Init was posted, so the tool did not empty the section trying to make room.
    QCOMPARE(relay.inits, 0);
}

void TestCompanionTool::postReturnsOnceHandled()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(RUMBLA_COMPANION), {QStringLiteral("post"), QStringLiteral("show")});
    // Waiting on the finished spy runs the event loop, so the listener can handle the post while
    // the tool waits for it.
    QVERIFY(finished.wait(30000));
    QCOMPARE(process.exitCode(), 0);
    // Handled before the tool could end.
    QCOMPARE(spy.count(), 1);

}

void TestCompanionTool::unansweredSendGivesUp()
{
    // Something listens on the socket but never handles a record.
    UniqueFd mute(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address;
    QVERIFY(CompanionSocketAddress(CompanionSocketPath(), &address));
    QVERIFY(::bind(mute.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    // The guard is set right after bind creates the socket file, so the file is removed even if
    // listen fails below.
    const auto removeSocket = qScopeGuard([] { QFile::remove(CompanionSocketPath()); });
    // Connections queue in the backlog but are never accepted or read.
    QVERIFY(::listen(mute.get(), 4) == 0);

    QElapsedTimer timer;
    timer.start();
    // The tool stops at the first unanswered Received: the reader may be behind.
    const ProcessRun run = companion({QStringLiteral("send"), QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(isOneLine(run.err) && run.err.contains("did not acknowledge"), run.err.constData());
    // The tool waited its full acknowledgment time before giving up.
    QVERIFY(timer.elapsed() >= CompanionSender::AcknowledgmentWaitMs);
    // Only "one" was stored, and "two" was never written.
    QCOMPARE(SectionFile::count(SectionFile::bytes(LiveSectionName)), 1);
}

void TestCompanionTool::createAndRemove()
{
    QCOMPARE(companion({QStringLiteral("create")}).exitCode, 0);
    // A new section is 32768 zero bytes, so its count starts at 0.
    QCOMPARE(SectionFile::bytes(LiveSectionName), QByteArray(32768, '\0'));
    QCOMPARE(companion({QStringLiteral("add"), QStringLiteral("kept")}).exitCode, 0);
    // Creating again keeps what is there.
    QCOMPARE(companion({QStringLiteral("create")}).exitCode, 0);
    QCOMPARE(SectionFile::count(SectionFile::bytes(LiveSectionName)), 1);
    // remove deletes the section file itself, not just its contents.
    QCOMPARE(companion({QStringLiteral("remove")}).exitCode, 0);
    QVERIFY(!QFile::exists(SectionFile::path(LiveSectionName)));
}

void TestCompanionTool::helpListsEveryCommand()
{
    // Both option spellings must exit 0 and print each usage fragment on standard output.
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ProcessRun run = companion({option});
        QCOMPARE(run.exitCode, 0);
        for (const char *command : {"create", "add LINE...", "send LINE...", "send -", "clear", "dump", "remove",
                                    "post show|received|close|init|test", "post area N", "post popup W L",
                                    "-v, --version"})
            QVERIFY2(run.out.contains(command), command);
    }
}

QTEST_MAIN(TestCompanionTool)

#include "tst_companiontool.moc"
