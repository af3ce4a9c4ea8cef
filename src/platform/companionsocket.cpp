/*
 * Derives the companion socket's path from the runtime folder and packs it into a sockaddr_un for
 * connect and bind.
 */
#include "companionsocket.h"
#include "runtimedir.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

QString CompanionSocketPath()
{
    const QString dir = RuntimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/RumblaForShakeye.sock");
}

bool CompanionSocketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    // sun_path needs room for a terminating zero, which the memset provides, so a path that fills
    // the whole field is refused.
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}
