/*
 * Runs the rumbla-feed program named by FEED_BIN as a child process and gathers its standard
 * output and error as lists of lines. The readyRead handlers pass each chunk to TakeLines, which
 * holds any unfinished line in m_outRest or m_errRest until its newline arrives. The run function
 * drains whatever is left once the child has exited. The child inherits the test runner's
 * environment, with Japan time forced and RUMBLA_DMDATA_KEY removed.
 */
#include "feedprocess.h"

#include <QProcessEnvironment>

namespace {

// For example, rest "ab" plus "c\nd" yields the line abc and leaves d; text after the last newline
// is never listed.
void TakeLines(QByteArray &rest, const QByteArray &bytes, QStringList &lines)
{
    rest += bytes;
    qsizetype end;
    while ((end = rest.indexOf('\n')) >= 0) {
        lines.append(QString::fromUtf8(rest.left(end)));
        rest.remove(0, end + 1);
    }
}

} // namespace

FeedProcess::FeedProcess(QObject *parent) : QObject(parent)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    // Keeps a dmdata key from the runner's environment away from the child; the dmdata-without-key
    // usage test depends on this.
    env.remove(QStringLiteral("RUMBLA_DMDATA_KEY"));
    m_process.setProcessEnvironment(env);
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { TakeLines(m_outRest, m_process.readAllStandardOutput(), m_out); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { TakeLines(m_errRest, m_process.readAllStandardError(), m_err); });
}

FeedProcess::~FeedProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Killing and waiting keeps the child from outliving the test.
        m_process.kill();
        m_process.waitForFinished();
    }
}

void FeedProcess::start(const QStringList &arguments)
{
    m_process.start(QStringLiteral(FEED_BIN), arguments);
    m_process.waitForStarted();
}

int FeedProcess::run(const QStringList &arguments)
{
    start(arguments);
    // The child sees end of input at once instead of waiting on standard input.
    m_process.closeWriteChannel();
    // Passing the 30 s timeout also gives -1.
    if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    // Takes any output the readyRead handlers have not yet collected.
    TakeLines(m_outRest, m_process.readAllStandardOutput(), m_out);
    TakeLines(m_errRest, m_process.readAllStandardError(), m_err);
    return m_process.exitCode();
}

bool FeedProcess::told(const QString &text) const
{
    for (const QString &line : m_err)
        if (line.contains(text))
            return true;
    return false;
}

QStringList FeedPlaceArguments()
{
    return {QStringLiteral("--lat"), QStringLiteral("35.68"), QStringLiteral("--lon"), QStringLiteral("139.77")};
}

QString WithoutReadTime(const QString &line)
{
    QStringList items = line.split(QLatin1Char(','));
    // Item 5 is emptied rather than removed so the other items keep their places; lines with five
    // items or fewer come back unchanged.
    if (items.size() > 5)
        items[5].clear();
    return items.join(QLatin1Char(','));
}
