/*
 * Detects other running instances with flock on a lock file in the runtime folder. For a normal
 * start, acquire first tries a non-blocking exclusive lock and refuses to start if it fails; then
 * it holds a shared lock for the rest of the run. A debug start skips the exclusive try, so it can
 * run beside another instance. alone briefly tries for an exclusive lock to learn whether anyone
 * else still holds one.
 */
#include "instanceguard.h"
#include "runtimedir.h"
#include "syserror.h"

#include "common/guarded.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {

int flockRetrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

bool InstanceGuard::acquire(bool debugMode)
{
    // Without a usable guard (logged) the program runs unguarded rather than not at all.
    const QString dir = RuntimeDir();
    if (dir.isEmpty())
        return true;
    const QString path = dir + QStringLiteral("/9CC5D56B-A6F3-4BB1-9234-707A89F9F6C7.lock");
    const auto unguarded = [&path](const QString &what) {
        const int errnum = errno;
        LogFailure(QStringLiteral("InstanceGuard.Acquire"),
                 QStringLiteral("Cannot %1 \"%2\": %3").arg(what, path, SystemErrorText(errnum)));
        return true;
    };

    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return unguarded(QStringLiteral("open"));
    if (!debugMode && flockRetrying(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another instance holds the file, including a debug one with its shared
        // lock, so this start is refused.
        if (errno == EWOULDBLOCK)
            return false;
        return unguarded(QStringLiteral("lock"));
    }
    // Holding a shared lock makes later normal starts fail their exclusive try, while debug starts
    // can still share the file.
    if (flockRetrying(fd.get(), LOCK_SH) != 0)
        return unguarded(QStringLiteral("lock"));
    m_lock = std::move(fd);
    return true;
}

bool InstanceGuard::alone()
{
    if (!m_lock.isValid())
        return true;
    // Our shared lock becomes exclusive only when nobody else holds one; then it goes back.
    if (flockRetrying(m_lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // Going back to shared keeps this instance visible to later starts.
    flockRetrying(m_lock.get(), LOCK_SH);
    return true;
}
