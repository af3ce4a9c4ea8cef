#pragma once
#include "uniquefd.h"

#include <QString>

// A named block of memory shared between the processes of this user. Each read and
// write maps a view for that call only, and a range that is not wholly inside the
// section is refused, so nothing ever touches memory beyond its end.
class SharedSection
{
public:
    // No section: every view is refused.
    SharedSection() = default;

    // Writer side: attaches to the named section, or creates it with `size` zero
    // bytes and mode 0600. Throws Failure when it cannot, or when the section is
    // not this user's alone.
    static SharedSection createOrAttach(const QString &name, qint64 size);
    // Reader side, read-only: an object without a section when none of that name
    // exists. Throws Failure when the section belongs to another user or others
    // may write it.
    static SharedSection open(const QString &name);
    // Removes the name (open sections live on); false when there was none.
    // Throws Failure on any other error.
    static bool unlink(const QString &name);

    bool isValid() const { return m_fd.isValid(); }
    // Current size in bytes; 0 without a section.
    qint64 size() const;

    // Copy `length` bytes at `offset` out of / into the section. False, with nothing
    // copied, when the range is not inside the section or the view is refused
    // (no section, or a read-only one for write).
    bool read(qint64 offset, void *data, qint64 length) const;
    bool write(qint64 offset, const void *data, qint64 length);

private:
    explicit SharedSection(UniqueFd fd) : m_fd(std::move(fd)) {}

    bool copy(qint64 offset, qint64 length, void *readInto, const void *writeFrom) const;

    UniqueFd m_fd;
};
