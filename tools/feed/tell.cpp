/*
 * Each message is flushed at once, so lines keep their order.
 */
#include "tell.h"

#include <cstdio>

void Tell(const QString &message)
{
    std::fprintf(stderr, "rumbla-feed: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}
