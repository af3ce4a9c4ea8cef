#include "companionlistener.h"
#include "companionconnection.h"
#include "companionmessages.h"
#include "companionsocket.h"
#include "syserror.h"

#include "common/guarded.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Removes a socket file that nobody listens on any more (its program was killed).
// Returns why the file was left alone, or an empty text when it is gone.
QString removeStaleSocket(const QString &path, const sockaddr_un &address)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st;
    if (::lstat(file.constData(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return QStringLiteral("\"%1\" exists and is not a socket").arg(path);
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return QStringLiteral("\"%1\" is in use by a running program, which receives the companion messages")
            .arg(path);
    if (errno != ECONNREFUSED && errno != ENOENT)
        return QStringLiteral("Cannot examine \"%1\": %2").arg(path, SystemErrorText(errno));
    if (::unlink(file.constData()) != 0 && errno != ENOENT)
        return QStringLiteral("Cannot remove the stale \"%1\": %2").arg(path, SystemErrorText(errno));
    return QString();
}

// Returns why the socket could not be set up, or an empty text when it listens.
QString bindAndListen(int fd, const QString &path)
{
    sockaddr_un address;
    if (!CompanionSocketAddress(path, &address))
        return QStringLiteral("The socket path \"%1\" is too long").arg(path);
    const auto bound = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    };
    bool ok = bound();
    if (!ok && errno == EADDRINUSE) {
        const QString leftAlone = removeStaleSocket(path, address);
        if (!leftAlone.isEmpty())
            return leftAlone;
        ok = bound();
    }
    if (!ok)
        return QStringLiteral("Cannot bind \"%1\": %2").arg(path, SystemErrorText(errno));
    if (::listen(fd, SOMAXCONN) != 0)
        return QStringLiteral("Cannot listen on \"%1\": %2").arg(path, SystemErrorText(errno));
    return QString();
}

UniqueFd openReserve()
{
    return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

} // namespace

CompanionListener::CompanionListener(QObject *parent) : QObject(parent) {}

CompanionListener::~CompanionListener()
{
    // Leave alone a file that a later program put in place of ours.
    if (m_socket.isValid() && isOwnSocketFile())
        ::unlink(QFile::encodeName(m_path).constData());
}

bool CompanionListener::listen()
{
    const QString path = CompanionSocketPath();
    if (path.isEmpty())
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const QString why = fd.isValid() ? bindAndListen(fd.get(), path)
                                     : QStringLiteral("Cannot make a socket: %1").arg(SystemErrorText(errno));
    struct stat st;
    if (why.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        m_socket = std::move(fd);
        m_reserve = openReserve();
        m_path = path;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_notifier = new QSocketNotifier(m_socket.get(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CompanionListener::acceptPending);
        return true;
    }
    LogFailure(QStringLiteral("CompanionListener.Listen"),
             why.isEmpty() ? QStringLiteral("\"%1\" vanished while it was set up").arg(path) : why);
    return false;
}

void CompanionListener::post(quint32 message, qint32 wParam, qint32 lParam)
{
    // Records that come after this message must not be read before it is handled.
    m_foldInto.reset();
    QMetaObject::invokeMethod(this, [=] { deliver(message, wParam, lParam); }, Qt::QueuedConnection);
}

void CompanionListener::deliver(quint32 message, qint32 wParam, qint32 lParam)
{
    Guarded(QStringLiteral("CompanionListener.Deliver"), [&] { emit messageReceived(message, wParam, lParam); });
}

void CompanionListener::queue(CompanionConnection *from, const CompanionRecord &record)
{
    m_connections.removeOne(from);
    m_connections.append(from);
    const bool received = record.message == CompanionMessage::Received;
    if (received && m_foldInto) {
        m_foldInto->append({from, record});
        return;
    }
    auto owed = std::make_shared<Owed>(Owed{{from, record}});
    m_foldInto = received ? owed : nullptr;
    // Queued: each record reaches the event loop as its own posted message.
    QMetaObject::invokeMethod(
        this,
        [this, owed, record] {
            // Its pass starts now: a Received arriving from here on may hold new lines.
            if (m_foldInto == owed)
                m_foldInto.reset();
            deliver(record.message, record.wParam, record.lParam);
            for (const auto &[connection, handled] : *owed) {
                if (connection)
                    connection->acknowledge(handled);
            }
        },
        Qt::QueuedConnection);
}

void CompanionListener::acceptPending()
{
    Guarded(QStringLiteral("CompanionListener.Accept"), [this] { acceptBatch(); });
}

void CompanionListener::acceptBatch()
{
    const QString label = QStringLiteral("CompanionListener.Accept");
    // A batch a turn: a stream of senders must leave the event loop time to handle and
    // drop those already taken; the notifier calls again for the rest. Twice the senders
    // kept, so that a full house of busy senders still makes room in one go.
    for (int batch = 0; batch < 2 * MaxConnections; ++batch) {
        UniqueFd fd(::accept4(m_socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                if (shedWaitingSender())
                    continue;
                // Not even the reserve helps: rest a moment rather than spin on the waiting sender.
                m_notifier->setEnabled(false);
                QTimer::singleShot(1000, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
                return;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                LogFailure(label, QStringLiteral("Cannot accept a connection: %1").arg(SystemErrorText(errno)));
            return;
        }
        m_shortOfDescriptors = false;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
            m_refusedSenders.report(QStringLiteral("Refused a connection from user %1").arg(peer.uid));
            continue;
        }
        adopt(std::move(fd));
    }
}

// Out of descriptors: the reserve makes room to take the sender that waits and close
// it at once, so that it does not keep the listener busy. One line per shortage.
bool CompanionListener::shedWaitingSender()
{
    const int errnum = errno;
    if (!m_reserve.isValid())
        return false;
    m_reserve.reset();
    const bool shed = UniqueFd(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC)).isValid();
    // The log needs a descriptor too; should it fail, standard error has the line.
    if (shed && !m_shortOfDescriptors)
        LogFailure(QStringLiteral("CompanionListener.Accept"),
                   QStringLiteral("Cannot accept a connection: %1; senders are turned away until "
                                  "descriptors are free again")
                       .arg(SystemErrorText(errnum)));
    m_shortOfDescriptors = m_shortOfDescriptors || shed;
    m_reserve = openReserve();
    return shed;
}

void CompanionListener::adopt(UniqueFd fd)
{
    const bool full = m_connections.size() >= MaxConnections;
    if (full) {
        const auto idle = std::find_if(m_connections.cbegin(), m_connections.cend(),
                                       [](const CompanionConnection *c) { return c->isIdle(); });
        (idle != m_connections.cend() ? *idle : m_connections.first())->close();
    }
    auto *connection = new CompanionConnection(std::move(fd), m_badSenders, this);
    m_connections.append(connection);
    connect(connection, &CompanionConnection::recordReceived, this,
            [this, connection](const CompanionRecord &record) { queue(connection, record); });
    connect(connection, &CompanionConnection::closed, this, [this, connection] {
        m_connections.removeOne(connection);
        connection->deleteLater();
    });
    // Read what has arrived before taking the next sender, so records keep their order.
    connection->readAvailable();
    if (full && !m_capReached) {
        m_capReached = true;
        LogFailure(QStringLiteral("CompanionListener.Accept"),
                 QStringLiteral("%1 senders are connected; the one idle longest is closed for each new one")
                     .arg(MaxConnections));
    }
}

bool CompanionListener::isOwnSocketFile() const
{
    struct stat st;
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && quint64(st.st_dev) == m_device
        && quint64(st.st_ino) == m_inode;
}
