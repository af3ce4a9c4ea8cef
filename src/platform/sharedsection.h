#pragma once
#include "uniquefd.h"

#include <QString>

// A named block of bytes shared between the processes of this user: a file named
// after the section in the user's runtime folder. Every read and write is one call
// bounded by the file's size at that moment, never a mapping, so a process that
// shrinks the file cannot make us touch anything beyond its end.
class SharedSection
{
public:
    // No section: every read and write is refused.
    SharedSection() = default;

    // Where the named section lives; empty when the runtime folder is refused.
    static QString path(const QString &name);

    // Writer side: attaches to the named section, or creates it with `size` zero
    // bytes and mode 0600. Throws Failure when it cannot, or when the section is
    // not this user's alone.
    static SharedSection createOrAttach(const QString &name, qint64 size);
    // Reader side, read-only: an object without a section when none of that name
    // exists. Throws Failure when the section belongs to another user or others
    // may write it.
    static SharedSection open(const QString &name);
    // Reader side that creates the section first (empty, `size` bytes) when it is missing.
    static SharedSection openCreating(const QString &name, qint64 size);
    // Removes the name (open sections live on); false when there was none.
    // Throws Failure on any other error.
    static bool unlink(const QString &name);

    bool isValid() const { return m_fd.isValid(); }
    // The name now stands for another file than this one: the section was removed and
    // made again. False while the name stands for this file, or for none.
    bool replacedUnder(const QString &name) const;
    // Current size in bytes; 0 without a section.
    qint64 size() const;

    // Copy `length` bytes at `offset` out of / into the section. False when the range
    // is not inside the section at that moment or the call is refused (no section, or
    // a read-only one for write); a failed read leaves `data` undefined.
    bool read(qint64 offset, void *data, qint64 length) const;
    bool write(qint64 offset, const void *data, qint64 length);

    // An exclusive lock on the section while it lives (none without a section). Writers
    // hold it from reading the header to writing it, so two never store at one place.
    class WriteLock
    {
    public:
        explicit WriteLock(int fd);
        ~WriteLock();
        WriteLock(const WriteLock &) = delete;
        WriteLock &operator=(const WriteLock &) = delete;

    private:
        int m_fd;
    };
    [[nodiscard]] WriteLock lockForWriting() const { return WriteLock(m_fd.get()); }

private:
    explicit SharedSection(UniqueFd fd) : m_fd(std::move(fd)) {}

    bool inside(qint64 offset, qint64 length) const;

    UniqueFd m_fd;
};
