/*
 * Feeds new .xml files from one directory. inotify reports files closed after writing or moved in.
 * Each time the notifier fires, readEvents drains the queue, then passes that batch to FeedFile in
 * name order. start must succeed before any event arrives; ended is emitted once the watch is
 * removed.
 */
#include "watchsource.h"
#include "feeder.h"
#include "filesource.h"
#include "tell.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

WatchSource::WatchSource(const QString &dir, Feeder &feeder, QObject *parent)
    : QObject(parent), m_dir(dir), m_feeder(feeder)
{
}

bool WatchSource::start()
{
    // Nonblocking, so that readEvents can read until the queue is empty.
    m_fd = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_fd.isValid()
        || ::inotify_add_watch(m_fd.get(), QFile::encodeName(m_dir).constData(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        Tell(QStringLiteral("cannot watch %1: %2").arg(m_dir, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            [this] { Contained(QStringLiteral("watching ") + m_dir, [this] { readEvents(); }); });
    Tell(QStringLiteral("watching %1 for new .xml files").arg(m_dir));
    return true;
}

void WatchSource::readEvents()
{
    QStringList names;
    bool gone = false;
    // Aligned so that the inotify_event records can be read in place.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero, or an error such as EAGAIN once drained, ends the loop; the names already gathered
        // are still fed.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Each record is the fixed header plus len bytes of padded name, so the next record
            // starts right after them.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                Tell(QStringLiteral("too many files at once in %1: some were missed").arg(m_dir));
            // The kernel removed the watch, as when the directory is deleted; events before it in
            // the batch are still fed.
            if (event->mask & IN_IGNORED)
                gone = true;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && name.endsWith(QLatin1String(".xml")) && !names.contains(name))
                names.append(name);
        }
    }
    names.sort();
    for (const QString &name : std::as_const(names))
        FeedFile(m_feeder, QDir(m_dir).filePath(name));
    if (gone) {
        Tell(QStringLiteral("%1 is gone; nothing more to watch").arg(m_dir));
        m_notifier->setEnabled(false);
        emit ended();
    }
}
