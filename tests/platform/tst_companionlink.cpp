/*
 * Tests the local-socket link through which another process sends fixed-size records, each a
 * message number and two signed values, to a running CompanionListener. Senders use
 * PostCompanionMessage or write encoded CompanionRecord bytes straight to the socket. The listener
 * reports each accepted record through messageReceived and writes it back to its sender as an
 * acknowledgment once handled. The cases cover arrival order, garbled input, stale and foreign
 * sockets, senders that never read or that flood, the connection limit and running out of file
 * descriptors. The helper executable stands in for a listener that gets killed, and log lines are
 * counted by tag through the shared LogCapture.
 */
#include "logcapture.h"
#include "savedenv.h"

#include "platform/companionlistener.h"
#include "platform/companionmessages.h"
#include "platform/companionpost.h"
#include "platform/companionrecord.h"
#include "platform/companionsocket.h"
#include "platform/uniquefd.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <QDir>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace CompanionMessage;

using Records = QList<QList<QVariant>>;
// Lets a list of records, each a list of three variants, serve as a data column and compare
// directly with the argument lists a QSignalSpy captures.
Q_DECLARE_METATYPE(Records)

class TestCompanionLink : public QObject
{
    Q_OBJECT
private slots:
    // Clears the captured page lines before every test, so each test counts only lines from its
    // own run.
    void init() { m_log.pageLines.clear(); }
    void recordsArriveInOrder();
    void nestedLoopKeepsArrivalOrder();
    void garbledConnectionIsClosed_data();
    void garbledConnectionIsClosed();
    void repeatedBadSendersAreToldOnce();
    void postingWithoutListenerFails();
    void runningListenerIsLeftAlone();
    void socketOfKilledProgramIsReplaced();
    void otherUsersAreRefused();
    void handledRecordIsWrittenBack();
    void senderThatNeverReadsHoldsNothingUp();
    void receivedRecordsFoldIntoThePendingPass();
    void floodingSenderLeavesRoomForOthers();
    void acknowledgmentOutlivesTheSendersClose();
    void oldestIdleSenderMakesRoom();
    void withoutIdleSendersTheOldestMakesRoom();
    void descriptorShortageTurnsSendersAway();

private:
    LogCapture m_log;
};

namespace {

// Builds a record in the form messageReceived delivers it: quint32, qint32, qint32 in variants.
// Because of these types it compares equal with what QSignalSpy captures.
QList<QVariant> record(quint32 message, qint32 wParam = 0, qint32 lParam = 0)
{
    return {QVariant::fromValue(message), QVariant::fromValue(wParam), QVariant::fromValue(lParam)};
}

// Sends a record through the public posting call and returns whether it went out.
bool post(const QList<QVariant> &r)
{
    return PostCompanionMessage(r[0].value<quint32>(), r[1].value<qint32>(), r[2].value<qint32>());
}

// A sender that speaks the wire format itself.
UniqueFd connectRaw()
{
    // Returns an invalid descriptor when no address can be formed or nothing accepts the
    // connection. Callers check isValid where it matters.
    sockaddr_un address;
    if (!CompanionSocketAddress(CompanionSocketPath(), &address))
        return UniqueFd();
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

// Connects and writes as user 65534 from a child process; returns its exit code (0: written).
int sendAsNobody(const sockaddr_un &address, const QByteArray &bytes)
{
    // The child drops to group and then user 65534, in that order because a process that has given
    // up root can no longer change its group. It then connects and writes. The parent returns -1
    // when the child could not be started or did not exit normally.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool sent = ::setgid(65534) == 0 && ::setuid(65534) == 0
            && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::_exit(sent ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether the listener has closed its end; acknowledgments still unread are passed over.
bool peerHasClosed(int fd)
{
    // Drains with non-blocking reads: recv returns 0 only at end of stream, so true means the
    // listener closed. A -1 with nothing waiting means the connection is still open.
    char bytes[4096];
    ssize_t n;
    while ((n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
    }
    return n == 0;
}

// The acknowledgments that have arrived so far, without waiting.
QByteArray readWaiting(int fd)
{
    // Collects bytes until recv would block or the stream ends; an empty result means nothing has
    // arrived yet.
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // One write call, so success needs the kernel to take every byte at once.
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

} // namespace

void TestCompanionLink::recordsArriveInOrder()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    // Includes negative and extreme values: qint32 minimum is written as -2147483647 - 1 because
    // 2147483648 does not fit in an int. Each record must arrive unchanged and in posting order.
    const Records sent{record(ShowNow),           record(Received),         record(SendAreaCode, -1),
                       record(PopupCondition, qint32(0xFFFF000A), -2147483647 - 1),
                       record(TestSend, 1, 2),    record(MMF_Init),         record(CloseNow)};
    for (const auto &r : sent)
        QVERIFY(post(r));
    // QTRY_COMPARE runs the event loop until all records are in or its timeout passes.
    QTRY_COMPARE(spy.count(), sent.size());
    QCOMPARE(Records(spy), sent);
}

void TestCompanionLink::nestedLoopKeepsArrivalOrder()
{
    // A handler may run a nested loop (a modal box): records already received come
    // before records that arrive meanwhile, as posted window messages do.
    CompanionListener listener;
    QVERIFY(listener.listen());
    QList<quint32> order;
    // Handling ShowNow posts CloseNow, then waits inside the handler while QTRY_COMPARE runs a
    // nested loop until three records are in. Received was already on the connection, so it must
    // come before CloseNow.
    connect(&listener, &CompanionListener::messageReceived, this, [&order](quint32 message) {
        order.append(message);
        if (message == ShowNow) {
            QVERIFY(post(record(CloseNow)));
            QTRY_COMPARE(order.size(), 3);
        }
    });
    UniqueFd sender = connectRaw();
    // Both records go out in one write, so they can arrive in a single read.
    const QByteArray twoRecords = CompanionRecord{ShowNow, 0, 0}.encode() + CompanionRecord{Received, 0, 0}.encode();
    QCOMPARE(::write(sender.get(), twoRecords.constData(), size_t(twoRecords.size())), ssize_t(twoRecords.size()));
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order, (QList<quint32>{ShowNow, Received, CloseNow}));
}

void TestCompanionLink::garbledConnectionIsClosed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Records>("delivered");
    const QByteArray show = CompanionRecord{ShowNow, 0, 0}.encode();
    // One whole record and five bytes of the next: the whole one is delivered, and the cut-off one
    // counts as a read fault once the sender ends its stream.
    QTest::newRow("closed mid-record") << show + show.left(5) << Records{record(ShowNow)};
    // Message numbers outside ShowNow to PopupCondition are refused, so nothing is delivered.
    QTest::newRow("number below the range") << CompanionRecord{ShowNow - 1, 0, 0}.encode() << Records{};
    QTest::newRow("number above the range") << CompanionRecord{PopupCondition + 1, 0, 0}.encode() << Records{};
    // Bytes that do not form a valid record end the reading: ShowNow before them arrives, CloseNow
    // after them never does.
    QTest::newRow("garbage between records")
        << show + QByteArray(12, '\xFF') + CompanionRecord{CloseNow, 0, 0}.encode() << Records{record(ShowNow)};
}

void TestCompanionLink::garbledConnectionIsClosed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Records, delivered);
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);

    UniqueFd sender = connectRaw();
    QVERIFY(sender.isValid());
    QCOMPARE(::write(sender.get(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    // A leftover partial record shows up only at end of stream, so the write side is shut down in
    // that case.
    if (bytes.size() % CompanionRecord::Size != 0)
        ::shutdown(sender.get(), SHUT_WR);
    QTRY_VERIFY(peerHasClosed(sender.get()));
    // Exactly one log line tagged CompanionListener.Read reports the bad connection.
    QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Read")), 1);

    // The listener itself goes on working.
    QVERIFY(post(record(Received)));
    // Those records delivered before the fault, plus the one posted afterwards on a fresh
    // connection.
    QTRY_COMPARE(spy.count(), delivered.size() + 1);
    QCOMPARE(Records(spy), delivered + Records{record(Received)});
}

void TestCompanionLink::repeatedBadSendersAreToldOnce()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    // A hundred senders each write one record of 0xFF bytes and are cut off, yet only one log line
    // is expected, so repeated faults do not flood the log.
    for (int i = 0; i < 100; ++i) {
        UniqueFd sender = connectRaw();
        QVERIFY(writeAll(sender.get(), QByteArray(CompanionRecord::Size, '\xFF')));
        QTRY_VERIFY(peerHasClosed(sender.get()));
    }
    QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Read")), 1);
}

void TestCompanionLink::postingWithoutListenerFails()
{
    {
        CompanionListener listener;
        QVERIFY(listener.listen());
        QVERIFY(QFile::exists(CompanionSocketPath()));
    }
    // The socket went with its listener.
    QVERIFY(!QFile::exists(CompanionSocketPath()));
    QString error;
    QVERIFY(!PostCompanionMessage(ShowNow, 0, 0, &error));
    QVERIFY2(error.contains(QLatin1String("not running")), qPrintable(error));
}

void TestCompanionLink::runningListenerIsLeftAlone()
{
    CompanionListener first;
    QVERIFY(first.listen());
    QSignalSpy firstSpy(&first, &CompanionListener::messageReceived);
    {
        CompanionListener later;
        // A second listener finds the first one's socket in use: listen fails with one
        // CompanionListener.Listen line and leaves that socket working.
        QVERIFY(!later.listen());
        QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Listen")), 1);
        // Without the socket a window still reaches itself.
        QSignalSpy laterSpy(&later, &CompanionListener::messageReceived);
        // post on the listener itself delivers to its own messageReceived without going through
        // any socket.
        later.post(TestSend, 0, 0);
        QTRY_COMPARE(laterSpy.count(), 1);
        QCOMPARE(laterSpy.first(), record(TestSend));
    }
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(firstSpy.count(), 1);
    QCOMPARE(firstSpy.first(), record(ShowNow));
    // The only error line is the one from the refused listen.
    QCOMPARE(m_log.errorLines().size(), 1);
}

void TestCompanionLink::socketOfKilledProgramIsReplaced()
{
    QProcess killed;
    // The helper prints "listening" once its socket is up, then one line per record with the
    // message number and both values.
    killed.start(QStringLiteral(PLATFORM_HELPER), {QStringLiteral("listen")});
    QVERIFY(killed.waitForReadyRead(10000));
    QCOMPARE(killed.readLine().trimmed(), QByteArray("listening"));
    QVERIFY(post(record(SendAreaCode, 341)));
    QVERIFY(killed.waitForReadyRead(10000));
    // The line holds the number SendAreaCode is sent as, then 341 and 0.
    QCOMPARE(killed.readLine().trimmed(), QByteArray("1089 341 0"));
    // A kill gives the helper no chance to remove its socket file, so a new listener must replace
    // the leftover file without logging an error.
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(QFile::exists(CompanionSocketPath()));

    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(m_log.errorLines().isEmpty());
}

void TestCompanionLink::otherUsersAreRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    // A runtime folder of its own in /tmp, which every user can pass through wherever
    // the checkout lives.
    QTemporaryDir runtime(QStringLiteral("/tmp/rumbla-runtime-XXXXXX"));
    QVERIFY(runtime.isValid());
    const SavedEnv savedRuntime("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);

    // Open the way for another user, so that only the peer check stands between.
    const QString socketPath = CompanionSocketPath();
    // The folder holding the socket is opened to 0711 so user 65534 can reach the socket by path
    // without listing the folder. The scope guard sets it back to 0700 when the block ends, even
    // if a check fails.
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path());
    sockaddr_un address;
    QVERIFY(CompanionSocketAddress(socketPath, &address));
    // The socket file is opened to everyone, so file permissions do not stop the connection.
    QVERIFY(::chmod(QFile::encodeName(socketPath).constData(), 0777) == 0);
    int sent = -1;
    {
        QVERIFY(::chmod(folder.constData(), 0711) == 0);
        const auto closeAgain = qScopeGuard([&folder] { ::chmod(folder.constData(), 0700); });
        sent = sendAsNobody(address, CompanionRecord{CloseNow, 0, 0}.encode());
    }
    // The child did connect and write, so the refusal must come from the listener's check of the
    // peer. That check logs one CompanionListener.Accept line, and the child's CloseNow is never
    // delivered.
    QCOMPARE(sent, 0);

    QTRY_COMPARE(m_log.count(QStringLiteral("CompanionListener.Accept")), 1);
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(Records(spy), Records{record(ShowNow)});
}

void TestCompanionLink::handledRecordIsWrittenBack()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    UniqueFd sender = connectRaw();
    QVERIFY(sender.isValid());
    // Nothing comes back before the handler has returned.
    QList<int> waitingDuringHandler;
    // FIONREAD gives the bytes waiting unread at the sender's end at the moment each handler runs.
    connect(&listener, &CompanionListener::messageReceived, this, [&] {
        int waiting = -1;
        ::ioctl(sender.get(), FIONREAD, &waiting);
        waitingDuringHandler.append(waiting);
    });

    const QByteArray records =
        CompanionRecord{SendAreaCode, 341, -7}.encode() + CompanionRecord{Received, 0, 0}.encode();
    QVERIFY(writeAll(sender.get(), records));
    QByteArray acknowledged;
    // Acknowledgments are gathered until as many bytes have come back as were sent. They must
    // equal the records, byte for byte and in order.
    QTRY_COMPARE((acknowledged += readWaiting(sender.get())).size(), records.size());
    QCOMPARE(acknowledged, records);
    // The first record is written back after its handler, before the second is handled.
    QCOMPARE(waitingDuringHandler, (QList<int>{0, CompanionRecord::Size}));
}

void TestCompanionLink::senderThatNeverReadsHoldsNothingUp()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    UniqueFd deaf = connectRaw();
    QVERIFY(deaf.isValid());
    // Far more acknowledgments than its socket buffer takes.
    constexpr int count = 5000;
    QByteArray records;
    for (int i = 0; i < count; ++i)
        records += CompanionRecord{SendAreaCode, i, 0}.encode();
    // 5000 records are written while nobody ever reads the acknowledgments.
    QVERIFY(writeAll(deaf.get(), records));
    // Every record is still delivered, although the sender's receive buffer fills up.
    QTRY_COMPARE(spy.count(), count);
    QCOMPARE(spy.last(), record(SendAreaCode, count - 1));

    // Whatever the socket kept is a prefix of the records; the acknowledgments that did not fit
    // were dropped rather than held back.
    const QByteArray kept = readWaiting(deaf.get());
    QVERIFY2(kept.size() < records.size(), "some acknowledgments were dropped");
    QCOMPARE(kept, records.left(kept.size()));
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(spy.count(), count + 1);
    // Dropped acknowledgments do not make the listener close the connection.
    QVERIFY(!peerHasClosed(deaf.get()));
}

void TestCompanionLink::receivedRecordsFoldIntoThePendingPass()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    UniqueFd sender = connectRaw();
    // A folded record is written back only after the pass that reads its lines.
    QList<int> waitingDuringHandler;
    connect(&listener, &CompanionListener::messageReceived, this, [&] {
        int waiting = -1;
        ::ioctl(sender.get(), FIONREAD, &waiting);
        waitingDuringHandler.append(waiting);
    });
    // Another message ends the fold: the records after it need a pass of their own.
    const QByteArray received = CompanionRecord{Received, 0, 0}.encode();
    const QByteArray show = CompanionRecord{ShowNow, 0, 0}.encode();
    // Twenty Received, one ShowNow, then twenty Received again: each run of Received is expected
    // to reach the handler as a single messageReceived.
    const QByteArray records = received.repeated(20) + show + received.repeated(20);
    QVERIFY(writeAll(sender.get(), records));

    QByteArray acknowledged;
    QTRY_COMPARE((acknowledged += readWaiting(sender.get())).size(), records.size());
    QCOMPARE(acknowledged, records);
    QCOMPARE(Records(spy), (Records{record(Received), record(ShowNow), record(Received)}));
    // Before the first handler nothing has come back. By the ShowNow handler all twenty folded
    // Received records are acknowledged. By the last handler the ShowNow acknowledgment makes 21.
    QCOMPARE(waitingDuringHandler, (QList<int>{0, 20 * CompanionRecord::Size, 21 * CompanionRecord::Size}));
}

void TestCompanionLink::floodingSenderLeavesRoomForOthers()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    // Both wait before the listener takes either: the flood first.
    constexpr int flood = 5000;
    UniqueFd flooder = connectRaw();
    // Both connections are made and written before the event loop runs, so the flood is queued
    // first.
    QVERIFY(writeAll(flooder.get(), CompanionRecord{SendAreaCode, 1, 0}.encode().repeated(flood)));
    UniqueFd companion = connectRaw();
    QVERIFY(writeAll(companion.get(), CompanionRecord{ShowNow, 0, 0}.encode()));

    QTRY_COMPARE(spy.count(), flood + 1);
    const qsizetype heardAt = Records(spy).indexOf(record(ShowNow));
    // ShowNow must be heard within two turns' worth of records, as expected when the listener
    // takes at most RecordsPerTurn records from one sender before serving the others.
    QVERIFY2(heardAt <= 2 * CompanionListener::RecordsPerTurn, qPrintable(QString::number(heardAt)));
}

void TestCompanionLink::acknowledgmentOutlivesTheSendersClose()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    UniqueFd sender = connectRaw();
    const QByteArray show = CompanionRecord{ShowNow, 0, 0}.encode();
    QVERIFY(writeAll(sender.get(), show));
    ::shutdown(sender.get(), SHUT_WR);
    QByteArray acknowledged;
    QTRY_COMPARE((acknowledged += readWaiting(sender.get())).size(), show.size());
    QCOMPARE(acknowledged, show);
    QTRY_VERIFY(peerHasClosed(sender.get()));
    QCOMPARE(spy.count(), 1);
    QVERIFY(m_log.errorLines().isEmpty());
}

void TestCompanionLink::oldestIdleSenderMakesRoom()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    constexpr int extra = 20;
    std::vector<UniqueFd> senders;
    // MaxConnections + 20 senders connect one after another, each loop pass waiting only on its
    // own connect.
    for (int i = 0; i < CompanionListener::MaxConnections + extra; ++i) {
        senders.push_back(connectRaw());
        QVERIFY(senders.back().isValid());
        if (i == CompanionListener::MaxConnections - 1) {
            // Once the last of them is heard (all are taken by then), the first sender
            // becomes the most recently active one.
            for (int active : {i, 0}) {
                // The last sender within the limit writes first and sender 0 second, so sender 0
                // becomes the most recently active. Each write is waited for, so the order holds.
                QVERIFY(writeAll(senders[size_t(active)].get(), CompanionRecord{TestSend, active, 0}.encode()));
                QTRY_COMPARE(spy.count(), active == 0 ? 2 : 1);
            }
        }
    }
    // Senders 1 to `extra` were idle longest; the active first one and the newest stay.
    QTRY_VERIFY(peerHasClosed(senders[extra].get()));
    // Exactly senders 1 to 20 are closed: each of the 20 extra connections pushed out the sender
    // idle longest.
    for (int i = 0; i < int(senders.size()); ++i)
        QVERIFY2(peerHasClosed(senders[i].get()) == (i >= 1 && i <= extra), qPrintable(QString::number(i)));
    // The 20 evictions together give one CompanionListener.Accept line.
    QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Accept")), 1);
    QVERIFY(post(record(ShowNow)));
    // 3: the two TestSend records plus ShowNow posted on a new connection.
    QTRY_COMPARE(spy.count(), 3);
}

void TestCompanionLink::withoutIdleSendersTheOldestMakesRoom()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    // All are taken in one go, each with a record still waiting to be handled.
    std::vector<UniqueFd> senders;
    // MaxConnections + 1 senders, each with one record written before the listener takes any.
    for (int i = 0; i <= CompanionListener::MaxConnections; ++i) {
        senders.push_back(connectRaw());
        QVERIFY(writeAll(senders.back().get(), CompanionRecord{SendAreaCode, i, 0}.encode()));
    }
    QTRY_COMPARE(spy.count(), CompanionListener::MaxConnections + 1);
    // The oldest lost its connection, not its record.
    QCOMPARE(spy.first(), record(SendAreaCode, 0));
    // Sender 0 was pushed out: its record was delivered but nothing came back, and its connection
    // is closed. Every other sender gets its own record back.
    QCOMPARE(readWaiting(senders[0].get()), QByteArray());
    QVERIFY(peerHasClosed(senders[0].get()));
    for (size_t i = 1; i < senders.size(); ++i)
        QCOMPARE(readWaiting(senders[i].get()), (CompanionRecord{SendAreaCode, int(i), 0}.encode()));
}

void TestCompanionLink::descriptorShortageTurnsSendersAway()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);

    rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    rlimit lowered = saved;
    // The soft limit becomes the descriptors open now plus 40, so connecting soon runs out. The
    // scope guard restores the old limit even if a check fails.
    lowered.rlim_cur = QDir(QStringLiteral("/proc/self/fd")).count() + 40;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    // Use up every descriptor with senders the listener has not taken yet.
    std::vector<UniqueFd> senders;
    // Both ends live in this process, so each sender uses a descriptor here and each accepted
    // connection needs another. The loop stops at the first connect that fails.
    for (UniqueFd fd = connectRaw(); fd.isValid(); fd = connectRaw())
        senders.push_back(std::move(fd));
    QVERIFY(senders.size() > 10);

    // Each waiting sender is taken and closed at once, with one line for the shortage.
    for (const UniqueFd &sender : senders)
        QTRY_VERIFY(peerHasClosed(sender.get()));
    // All the failed accepts give one log line, and the first error line holds the system's text
    // for running out of descriptors.
    QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Accept")), 1);
    QVERIFY(m_log.errorLines().first().contains(QLatin1String("Too many open files")));

    senders.clear();
    // With the senders closed and the limit restored, a fresh post must go through, so the
    // listener accepts again.
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    QVERIFY(post(record(Received)));
    QTRY_COMPARE(spy.count(), 1);
}

QTEST_MAIN(TestCompanionLink)

#include "tst_companionlink.moc"
