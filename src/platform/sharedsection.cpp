/*
 * Implements SharedSection with plain file calls on a file in RuntimeDir(). Each factory opens the
 * file without following symbolic links, then requireOwnSection checks that same descriptor, so
 * the file checked is the file used. Reads and writes pass through inside(), which measures the
 * file again on every call, and they loop over pread or pwrite. Errors throw Failure, except a
 * missing section in open() and a missing name in unlink().
 */
#include "sharedsection.h"
#include "runtimedir.h"
#include "syserror.h"

#include "common/failure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &what, const QString &name, int errnum)
{
    throw Failure(QStringLiteral("%1 \"%2\": %3").arg(what, name, SystemErrorText(errnum)));
}

QByteArray filePath(const QString &name)
{
    const QString path = SharedSection::path(name);
    // An empty path means RuntimeDir() refused the folder and has already logged why.
    if (path.isEmpty())
        throw Failure(QStringLiteral("No runtime folder for the shared section \"%1\"").arg(name));
    return QFile::encodeName(path);
}

// O_NOFOLLOW and the checks below: only a plain file of our own, which nobody else may write.
UniqueFd openFile(const QString &name, int flags)
{
    // The 0600 mode applies only when O_CREAT makes a new file. O_NOFOLLOW makes open fail when
    // the last path part is a symbolic link.
    return UniqueFd(::open(filePath(name).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
}

void requireOwnSection(int fd, const QString &name)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(QStringLiteral("Cannot examine the shared section"), name, errno);
    if (!S_ISREG(st.st_mode))
        throw Failure(QStringLiteral("The shared section \"%1\" is not a plain file").arg(name));
    if (st.st_uid != geteuid())
        throw Failure(QStringLiteral("The shared section \"%1\" belongs to another user").arg(name));
    // Read permission for group or others is allowed; only write permission for them is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Failure(QStringLiteral("The shared section \"%1\" may be written by other users").arg(name));
}

} // namespace

QString SharedSection::path(const QString &name)
{
    const QString dir = RuntimeDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

SharedSection SharedSection::createOrAttach(const QString &name, qint64 size)
{
    UniqueFd fd = openFile(name, O_RDWR | O_CREAT);
    if (!fd.isValid())
        fail(QStringLiteral("Cannot create the shared section"), name, errno);
    requireOwnSection(fd.get(), name);
    SharedSection section(std::move(fd));
    // A new section has size 0; an existing one keeps the size its creator chose.
    if (section.size() == 0 && ::ftruncate(section.m_fd.get(), size) != 0)
        fail(QStringLiteral("Cannot size the shared section"), name, errno);
    return section;
}

SharedSection SharedSection::open(const QString &name)
{
    UniqueFd fd = openFile(name, O_RDONLY);
    if (!fd.isValid()) {
        // A missing file yields a SharedSection without a descriptor rather than a throw.
        if (errno == ENOENT)
            return SharedSection();
        fail(QStringLiteral("Cannot open the shared section"), name, errno);
    }
    requireOwnSection(fd.get(), name);
    return SharedSection(std::move(fd));
}

SharedSection SharedSection::openCreating(const QString &name, qint64 size)
{
    SharedSection section = open(name);
    if (section.isValid())
        return section;
    // The writable descriptor that createOrAttach returns is dropped at once, and the section is
    // reopened read-only so the caller gets the reader-side handle.
    createOrAttach(name, size);
    return open(name);
}

bool SharedSection::unlink(const QString &name)
{
    if (::unlink(filePath(name).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail(QStringLiteral("Cannot remove the shared section"), name, errno);
}

bool SharedSection::replacedUnder(const QString &name) const
{
    struct stat ours;
    struct stat named;
    const QString file = path(name);
    // Any failure, including a name that no longer exists, counts as not replaced.
    if (!isValid() || file.isEmpty() || ::fstat(m_fd.get(), &ours) != 0
        || ::stat(QFile::encodeName(file).constData(), &named) != 0)
        return false;
    // A file is identified by its device and inode pair; a file removed and made again under the
    // same name gets a new pair.
    return ours.st_dev != named.st_dev || ours.st_ino != named.st_ino;
}

qint64 SharedSection::size() const
{
    struct stat st;
    if (!isValid() || ::fstat(m_fd.get(), &st) != 0)
        return 0;
    return st.st_size;
}

bool SharedSection::inside(qint64 offset, qint64 length) const
{
    const qint64 total = size();
    // The check is written as length <= total - offset so that offset + length cannot overflow.
    // Example: total 100, offset 90, length 20 fails because 20 > 10.
    return isValid() && offset >= 0 && length >= 0 && offset <= total && length <= total - offset;
}

bool SharedSection::read(qint64 offset, void *data, qint64 length) const
{
    if (!inside(offset, length))
        return false;
    char *into = static_cast<char *>(data);
    // A file shrunk since the check ends the copy early: the read is then refused.
    while (length > 0) {
        // pread may copy less than asked; the loop advances and asks again for the rest.
        const ssize_t got = ::pread(m_fd.get(), into, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 means the end of the file was reached, which here means the file shrank
        // after inside().
        if (got <= 0)
            return false;
        into += got;
        offset += got;
        length -= got;
    }
    return true;
}

bool SharedSection::write(qint64 offset, const void *data, qint64 length)
{
    if (!inside(offset, length))
        return false;
    const char *from = static_cast<const char *>(data);
    while (length > 0) {
        // On a section opened read-only, pwrite fails and write returns false.
        const ssize_t put = ::pwrite(m_fd.get(), from, size_t(length), off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        offset += put;
        length -= put;
    }
    return true;
}

SharedSection::WriteLock::WriteLock(int fd) : m_fd(fd)
{
    // flock is retried only when a signal interrupts it; a negative fd takes no lock.
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

SharedSection::WriteLock::~WriteLock()
{
    // The release is guarded by the same fd check as the constructor.
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}
