#include "sharedsection.h"
#include "syserror.h"

#include "common/failure.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray shmName(const QString &name)
{
    return '/' + QFile::encodeName(name);
}

[[noreturn]] void fail(const QString &what, const QString &name, int errnum)
{
    throw Failure(QStringLiteral("%1 \"%2\": %3").arg(what, name, SystemErrorText(errnum)));
}

// shm names are global on the machine: whoever made the name first owns the section.
void requireOwnSection(int fd, const QString &name)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(QStringLiteral("Cannot examine the shared section"), name, errno);
    if (st.st_uid != geteuid())
        throw Failure(QStringLiteral("The shared section \"%1\" belongs to another user").arg(name));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Failure(QStringLiteral("The shared section \"%1\" may be written by other users").arg(name));
}

} // namespace

SharedSection SharedSection::createOrAttach(const QString &name, qint64 size)
{
    UniqueFd fd(::shm_open(shmName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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
    UniqueFd fd(::shm_open(shmName(name).constData(), O_RDONLY | O_CLOEXEC, 0));
    if (!fd.isValid()) {
        if (errno == ENOENT)
            return SharedSection();
        fail(QStringLiteral("Cannot open the shared section"), name, errno);
    }
    requireOwnSection(fd.get(), name);
    return SharedSection(std::move(fd));
}

bool SharedSection::unlink(const QString &name)
{
    if (::shm_unlink(shmName(name).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail(QStringLiteral("Cannot remove the shared section"), name, errno);
}

qint64 SharedSection::size() const
{
    struct stat st;
    if (!isValid() || ::fstat(m_fd.get(), &st) != 0)
        return 0;
    return st.st_size;
}

bool SharedSection::read(qint64 offset, void *data, qint64 length) const
{
    return copy(offset, length, data, nullptr);
}

bool SharedSection::write(qint64 offset, const void *data, qint64 length)
{
    return copy(offset, length, nullptr, data);
}

bool SharedSection::copy(qint64 offset, qint64 length, void *readInto, const void *writeFrom) const
{
    // Checked against the size of this moment: mapping past the end would fault.
    const qint64 total = size();
    if (offset < 0 || length < 0 || offset > total || length > total - offset)
        return false;
    if (length == 0)
        return isValid();

    const size_t viewLength = size_t(offset + length);
    const int protection = writeFrom ? PROT_READ | PROT_WRITE : PROT_READ;
    void *view = ::mmap(nullptr, viewLength, protection, MAP_SHARED, m_fd.get(), 0);
    if (view == MAP_FAILED)
        return false;
    char *at = static_cast<char *>(view) + offset;
    if (writeFrom)
        std::memcpy(at, writeFrom, size_t(length));
    else
        std::memcpy(readInto, at, size_t(length));
    ::munmap(view, viewLength);
    return true;
}
