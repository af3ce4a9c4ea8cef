#include "companionlistener.h"
#include "companionconnection.h"
#include "companionrecord.h"
#include "companionsocket.h"
#include "syserror.h"

#include "common/log.h"

#include <QFile>
#include <QPointer>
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
    LogError(QStringLiteral("CompanionListener.Listen"),
             why.isEmpty() ? QStringLiteral("\"%1\" vanished while it was set up").arg(path) : why);
    return false;
}

void CompanionListener::post(quint32 message, qint32 wParam, qint32 lParam)
{
    QMetaObject::invokeMethod(this, [=] { deliver(message, wParam, lParam); }, Qt::QueuedConnection);
}

void CompanionListener::deliver(quint32 message, qint32 wParam, qint32 lParam)
{
    try {
        emit messageReceived(message, wParam, lParam);
    } catch (...) {
        // The handlers swallow their own failures; nothing may reach the event loop.
    }
}

void CompanionListener::queue(CompanionConnection *from, const CompanionRecord &record)
{
    m_connections.removeOne(from);
    m_connections.append(from);
    // Queued: each record reaches the event loop as its own posted message.
    QPointer<CompanionConnection> connection(from);
    QMetaObject::invokeMethod(
        this,
        [this, connection, record] {
            deliver(record.message, record.wParam, record.lParam);
            if (connection)
                connection->acknowledge(record);
        },
        Qt::QueuedConnection);
}

void CompanionListener::acceptPending()
{
    try {
        acceptAll();
    } catch (...) {
        // A log line that cannot be written must not reach the event loop; the
        // notifier calls again for senders still waiting.
    }
}

void CompanionListener::acceptAll()
{
    const QString label = QStringLiteral("CompanionListener.Accept");
    for (;;) {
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
                LogError(label, QStringLiteral("Cannot accept a connection: %1").arg(SystemErrorText(errno)));
            return;
        }
        m_shortOfDescriptors = false;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
            LogError(label, QStringLiteral("Refused a connection from user %1").arg(peer.uid));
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
    try {
        if (shed && !m_shortOfDescriptors)
            LogError(QStringLiteral("CompanionListener.Accept"),
                     QStringLiteral("Cannot accept a connection: %1; senders are turned away until "
                                    "descriptors are free again")
                         .arg(SystemErrorText(errnum)));
    } catch (...) {
        // The log needs a descriptor too; the reserve comes back all the same.
    }
    m_shortOfDescriptors = m_shortOfDescriptors || shed;
    m_reserve = openReserve();
    return shed;
}

void CompanionListener::adopt(UniqueFd fd)
{
    if (m_connections.size() >= MaxConnections) {
        const auto idle = std::find_if(m_connections.cbegin(), m_connections.cend(),
                                       [](const CompanionConnection *c) { return c->isIdle(); });
        CompanionConnection *dropped = idle != m_connections.cend() ? *idle : m_connections.first();
        if (!m_capReached) {
            m_capReached = true;
            LogError(QStringLiteral("CompanionListener.Accept"),
                     QStringLiteral("%1 senders are connected; the one idle longest is closed for each new one")
                         .arg(MaxConnections));
        }
        dropped->close();
    }
    auto *connection = new CompanionConnection(std::move(fd), this);
    m_connections.append(connection);
    connect(connection, &CompanionConnection::recordReceived, this,
            [this, connection](const CompanionRecord &record) { queue(connection, record); });
    connect(connection, &CompanionConnection::closed, this, [this, connection] {
        m_connections.removeOne(connection);
        connection->deleteLater();
    });
    // Read what has arrived before taking the next sender, so records keep their order.
    connection->readAvailable();
}

bool CompanionListener::isOwnSocketFile() const
{
    struct stat st;
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && quint64(st.st_dev) == m_device
        && quint64(st.st_ino) == m_inode;
}
