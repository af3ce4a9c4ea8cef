#include "filesource.h"
#include "feeder.h"

#include "feed/telegramsplitter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

void FeedStandardInput(Feeder &feeder)
{
    TelegramSplitter splitter;
    int number = 0;
    const auto takeAll = [&](bool atEnd) {
        QByteArray piece;
        while (splitter.next(&piece) || (atEnd && splitter.finish(&piece)))
            feeder.take(QStringLiteral("standard input, telegram %1").arg(++number), piece);
    };
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            feeder.refuse(QStringLiteral("standard input"), QString::fromLocal8Bit(std::strerror(errno)));
        if (n <= 0)
            break;
        splitter.addData(QByteArray(buffer, n));
        takeAll(false);
    }
    takeAll(true);
}

} // namespace

void FeedFile(Feeder &feeder, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        feeder.refuse(path, QStringLiteral("cannot read: ") + file.errorString());
        return;
    }
    feeder.take(path, file.readAll());
}

void FeedFiles(Feeder &feeder, const QStringList &files)
{
    for (const QString &file : files) {
        if (file == QLatin1String("-"))
            FeedStandardInput(feeder);
        else
            FeedFile(feeder, file);
    }
}
