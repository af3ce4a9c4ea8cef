#include "logcapture.h"

#include "platform/companionlistener.h"
#include "platform/companionmessages.h"
#include "platform/companionpost.h"
#include "platform/companionrecord.h"
#include "platform/companionsocket.h"
#include "platform/uniquefd.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace CompanionMessage;

using Records = QList<QList<QVariant>>;
Q_DECLARE_METATYPE(Records)

class TestCompanionLink : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_log.pageLines.clear(); }
    void recordsArriveInOrder();
    void nestedLoopKeepsArrivalOrder();
    void garbledConnectionIsClosed_data();
    void garbledConnectionIsClosed();
    void postingWithoutListenerFails();
    void runningListenerIsLeftAlone();
    void socketOfKilledProgramIsReplaced();
    void otherUsersAreRefused();

private:
    LogCapture m_log;
};

namespace {

QList<QVariant> record(quint32 message, qint32 wParam = 0, qint32 lParam = 0)
{
    return {QVariant::fromValue(message), QVariant::fromValue(wParam), QVariant::fromValue(lParam)};
}

bool post(const QList<QVariant> &r)
{
    return PostCompanionMessage(r[0].value<quint32>(), r[1].value<qint32>(), r[2].value<qint32>());
}

// A sender that speaks the wire format itself.
UniqueFd connectRaw()
{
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

bool peerHasClosed(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

void TestCompanionLink::recordsArriveInOrder()
{
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);
    const Records sent{record(ShowNow),           record(Received),         record(SendAreaCode, -1),
                       record(PopupCondition, qint32(0xFFFF000A), -2147483647 - 1),
                       record(TestSend, 1, 2),    record(MMF_Init),         record(CloseNow)};
    for (const auto &r : sent)
        QVERIFY(post(r));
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
    connect(&listener, &CompanionListener::messageReceived, this, [&order](quint32 message) {
        order.append(message);
        if (message == ShowNow) {
            QVERIFY(post(record(CloseNow)));
            QTRY_COMPARE(order.size(), 3);
        }
    });
    UniqueFd sender = connectRaw();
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
    QTest::newRow("closed mid-record") << show + show.left(5) << Records{record(ShowNow)};
    QTest::newRow("number below the range") << CompanionRecord{ShowNow - 1, 0, 0}.encode() << Records{};
    QTest::newRow("number above the range") << CompanionRecord{PopupCondition + 1, 0, 0}.encode() << Records{};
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
    if (bytes.size() % CompanionRecord::Size != 0)
        ::shutdown(sender.get(), SHUT_WR);
    QTRY_VERIFY(peerHasClosed(sender.get()));
    QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Read")), 1);

    // The listener itself goes on working.
    QVERIFY(post(record(Received)));
    QTRY_COMPARE(spy.count(), delivered.size() + 1);
    QCOMPARE(Records(spy), delivered + Records{record(Received)});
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
        QVERIFY(!later.listen());
        QCOMPARE(m_log.count(QStringLiteral("CompanionListener.Listen")), 1);
        // Without the socket a window still reaches itself.
        QSignalSpy laterSpy(&later, &CompanionListener::messageReceived);
        later.post(TestSend, 0, 0);
        QTRY_COMPARE(laterSpy.count(), 1);
        QCOMPARE(laterSpy.first(), record(TestSend));
    }
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(firstSpy.count(), 1);
    QCOMPARE(firstSpy.first(), record(ShowNow));
    QCOMPARE(m_log.errorLines().size(), 1);
}

void TestCompanionLink::socketOfKilledProgramIsReplaced()
{
    QProcess killed;
    killed.start(QStringLiteral(PLATFORM_HELPER), {QStringLiteral("listen")});
    QVERIFY(killed.waitForReadyRead(10000));
    QCOMPARE(killed.readLine().trimmed(), QByteArray("listening"));
    QVERIFY(post(record(SendAreaCode, 341)));
    QVERIFY(killed.waitForReadyRead(10000));
    QCOMPARE(killed.readLine().trimmed(), QByteArray("1089 341 0"));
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
    CompanionListener listener;
    QVERIFY(listener.listen());
    QSignalSpy spy(&listener, &CompanionListener::messageReceived);

    // Open the way for another user, so that only the peer check stands between.
    const QString socketPath = CompanionSocketPath();
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path());
    sockaddr_un address;
    QVERIFY(CompanionSocketAddress(socketPath, &address));
    QVERIFY(::chmod(QFile::encodeName(socketPath).constData(), 0777) == 0);
    int sent = -1;
    {
        QVERIFY(::chmod(folder.constData(), 0711) == 0);
        const auto closeAgain = qScopeGuard([&folder] { ::chmod(folder.constData(), 0700); });
        sent = sendAsNobody(address, CompanionRecord{CloseNow, 0, 0}.encode());
    }
    QCOMPARE(sent, 0);

    QTRY_COMPARE(m_log.count(QStringLiteral("CompanionListener.Accept")), 1);
    QVERIFY(post(record(ShowNow)));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(Records(spy), Records{record(ShowNow)});
}

QTEST_MAIN(TestCompanionLink)

#include "tst_companionlink.moc"
