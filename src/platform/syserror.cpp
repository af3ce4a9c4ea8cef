/*
 * Returns the C library's message for errnum, decoded from the local 8-bit encoding.
 */
#include "syserror.h"

#include <cstring>

QString SystemErrorText(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}
