/*
 * Feeds each listed file to the feeder whole, in order, until it meets "-". At that point standard
 * input is read in chunks whenever the notifier fires, and each chunk is split into telegrams. The
 * remaining files resume only after standard input ends. `ended` is emitted once the list is
 * empty.
 */
#include "filesource.h"
#include "feeder.h"
#include "tell.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

FileSource::FileSource(const QStringList &files, Feeder &feeder, QObject *parent)
    : QObject(parent), m_files(files), m_feeder(feeder)
{
}

void FileSource::start()
{
    // Files after "-" stay in m_files; readInput calls start again at the end of input to carry on
    // with them.
    while (!m_files.isEmpty()) {
        const QString file = m_files.takeFirst();
        if (file == QLatin1String("-")) {
            m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(m_input, &QSocketNotifier::activated, this,
                    [this] { Contained(QStringLiteral("standard input"), [this] { readInput(); }); });
            return;
        }
        FeedFile(m_feeder, file);
    }
    emit ended();
}

void FileSource::readInput()
{
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted or would-block read is not the end of input; the notifier fires again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        m_splitter.addData(QByteArray(buffer, n));
        takePieces(false);
        return;
    }
    if (n < 0)
        m_feeder.refuse(QStringLiteral("standard input"), QString::fromLocal8Bit(std::strerror(errno)));
    // A read error still flushes what the splitter holds, then ends input as end of file does.
    takePieces(true);
    // The end of input stays readable: no second call.
    m_input->setEnabled(false);
    m_input->deleteLater();
    m_input = nullptr;
    start();
}

void FileSource::takePieces(bool atEnd)
{
    QByteArray piece;
    while (m_splitter.next(&piece) || (atEnd && m_splitter.finish(&piece)))
        m_feeder.take(QStringLiteral("standard input, telegram %1").arg(++m_number), piece);
}

void FeedFile(Feeder &feeder, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        feeder.refuse(path, QStringLiteral("cannot read: ") + file.errorString());
        return;
    }
    feeder.take(path, file.readAll());
}
