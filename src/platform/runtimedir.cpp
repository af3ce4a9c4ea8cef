/*
 * Finds the per-user runtime folder and creates it when missing. It returns the folder only after
 * checking that it is a real folder, owned by this user, with no group or other permission bits.
 */
#include "runtimedir.h"
#include "syserror.h"

#include "common/guarded.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString label = QStringLiteral("RuntimeDir");

QString refuse(const QString &dir, const QString &why)
{
    LogFailure(label, QStringLiteral("The runtime folder \"%1\" %2").arg(dir, why));
    return QString();
}

} // namespace

QString RuntimeDir()
{
    // The fallback includes the effective uid, for example /tmp/rumbla-1000 for uid 1000, so users
    // do not share one folder.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is invalid and ignored, as the XDG rules say.
    if (!QDir::isAbsolutePath(dir))
        dir = QStringLiteral("/tmp/rumbla-%1").arg(geteuid());
    dir = QDir::cleanPath(dir);

    const QByteArray path = QFile::encodeName(dir);
    // EEXIST is accepted: an existing path is then judged by the checks below instead.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(dir, QStringLiteral("cannot be created: %1").arg(SystemErrorText(errno)));

    // lstat: a symbolic link planted in /tmp must not lead us elsewhere.
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return refuse(dir, QStringLiteral("cannot be examined: %1").arg(SystemErrorText(errno)));
    if (!S_ISDIR(st.st_mode))
        return refuse(dir, QStringLiteral("is not a folder"));
    if (st.st_uid != geteuid())
        return refuse(dir, QStringLiteral("belongs to another user"));
    // Mode 0755 fails here and is logged as "755"; the octal text is padded to three digits with
    // zeros.
    if ((st.st_mode & 077) != 0)
        return refuse(dir, QStringLiteral("is open to other users (mode %1)")
                               .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return dir;
}
