#include "companionpost.h"
#include "companionrecord.h"
#include "companionsocket.h"
#include "syserror.h"
#include "uniquefd.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

namespace {

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool PostCompanionMessage(quint32 message, qint32 wParam, qint32 lParam, QString *error)
{
    const QString path = CompanionSocketPath();
    if (path.isEmpty())
        return failWith(error, QStringLiteral("The runtime folder is refused; see the error log"));
    sockaddr_un address;
    if (!CompanionSocketAddress(path, &address))
        return failWith(error, QStringLiteral("The socket path \"%1\" is too long").arg(path));

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.isValid())
        return failWith(error, QStringLiteral("Cannot make a socket: %1").arg(SystemErrorText(errno)));
    // A listener that stopped accepting must not hang the caller (it may be the GUI thread).
    const timeval limit{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return failWith(error, QStringLiteral("The program is not running (nobody listens on \"%1\")").arg(path));
        return failWith(error, QStringLiteral("Cannot connect to \"%1\": %2").arg(path, SystemErrorText(errno)));
    }

    const QByteArray bytes = CompanionRecord{message, wParam, lParam}.encode();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd.get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failWith(error, QStringLiteral("Cannot write to \"%1\": %2").arg(path, SystemErrorText(errno)));
        sent += n;
    }
    return true;
}
