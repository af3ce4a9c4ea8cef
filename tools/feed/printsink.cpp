#include "printsink.h"

#include <cstdio>

bool PrintSink::deliver(const QString &, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // A reader at the other end of a pipe must see each line when it is made.
    return std::fflush(stdout) == 0;
}
