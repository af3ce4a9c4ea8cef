/*
 * Closes a held descriptor once and marks the object empty, so a repeated reset does nothing.
 */
#include "uniquefd.h"

#include <unistd.h>

void UniqueFd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
