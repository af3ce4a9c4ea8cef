#include "companionsink.h"
#include "tell.h"

#include "platform/companionmessages.h"

CompanionSink::CompanionSink(std::optional<int> area) : m_area(area), m_areaPending(area.has_value())
{
    m_slow.setSingleShot(true);
    m_slow.setInterval(CompanionSender::AcknowledgmentWaitMs);
    connect(&m_slow, &QTimer::timeout, this, [] {
        Tell(QStringLiteral("the program has not acknowledged a line for %1 s; still waiting")
                 .arg(CompanionSender::AcknowledgmentWaitMs / 1000));
    });
}

bool CompanionSink::deliver(const QString &eventId, const QString &line)
{
    if (m_lines.size() > MaxWaiting) {
        Tell(QStringLiteral("line not stored: %1 lines wait already for the program").arg(MaxWaiting));
        return false;
    }
    m_lines.append({eventId, line});
    if (m_step == Step::Idle)
        startLine();
    return true;
}

void CompanionSink::whenSettled(std::function<void()> done)
{
    if (m_step == Step::Idle)
        done();
    else
        m_settled = std::move(done);
}

void CompanionSink::startLine()
{
    if (m_lines.isEmpty()) {
        m_step = Step::Idle;
        if (m_settled)
            std::exchange(m_settled, nullptr)();
        return;
    }
    const Line &line = m_lines.constFirst();
    // The series is decided before a wrap, from the line the section ends with.
    const QString last = m_sender->lastEventId();
    const bool newSeries = line.EventID != last;
    m_readOutCount = last.isEmpty() ? 0 : -1;
    if (m_sender->fits(line.Text) && (!newSeries || last.isEmpty())) {
        storeLine(newSeries);
        return;
    }
    readOut();
}

// The program reads what the section holds before it is emptied, at a wrap or a new
// series: another writer's line may still be unread there.
void CompanionSink::readOut()
{
    m_step = Step::ReadingOut;
    m_readOutCount = m_sender->count();
    if (postOnly(CompanionMessage::Received, 0))
        watchLink();
}

void CompanionSink::storeLine(bool emptyFirst)
{
    m_step = Step::Storing;
    m_stored = false;
    if (emptyFirst) {
        // Only what the program has read goes: a line another writer stored since is read first.
        if (!m_sender->emptyIfCount(m_readOutCount))
            return readOut();
        if (!postOnly(CompanionMessage::MMF_Init, 0))
            return;
    }
    if (m_areaPending) {
        if (!postOnly(CompanionMessage::SendAreaCode, *m_area))
            return;
        m_areaPending = false;
    }
    QString error;
    if (!m_sender->store(m_lines.constFirst().Text, &error))
        return giveUp(error);
    m_stored = true;
    if (!postOnly(CompanionMessage::Received, 0))
        return;
    watchLink();
    m_slow.start();
}

bool CompanionSink::postOnly(quint32 message, qint32 wParam)
{
    QString error;
    if (m_sender->postOnly(message, wParam, 0, &error))
        return true;
    connectionLost(error);
    return false;
}

void CompanionSink::watchLink()
{
    const int fd = m_sender->link().descriptor();
    if (!m_notifier || m_notifier->socket() != fd) {
        if (m_notifier)
            m_notifier.release()->deleteLater();
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this,
                [this] { Contained(QStringLiteral("companion link"), [this] { acknowledgmentsArrived(); }); });
    }
    m_notifier->setEnabled(true);
}

void CompanionSink::unwatchLink()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_slow.stop();
}

void CompanionSink::acknowledgmentsArrived()
{
    QString error;
    if (!m_sender->link().takeAcknowledgments(&error))
        return connectionLost(error);
    if (!m_sender->link().acknowledged())
        return;
    unwatchLink();
    if (m_step == Step::ReadingOut)
        return storeLine(true);
    m_lines.removeFirst();
    startLine();
}

// The line under way goes to whoever listens now: stored again, since a restarted
// program skips what the section held at its start. With nobody listening it is given up.
void CompanionSink::connectionLost(const QString &why)
{
    unwatchLink();
    m_sender->resetLink();
    QString error;
    if (!m_sender->link().open(&error) && m_sender->link().notRunning())
        return giveUp(why);
    m_areaPending = m_area.has_value();
    // Later, never from inside this call: a link that fails again at once must not recurse.
    QTimer::singleShot(m_sender->link().isOpen() ? 0 : 1000, this, [this] { startLine(); });
}

// Takes a line that reached the section but was never read back out, so that a program
// started later does not mail it; then goes on with the next line.
void CompanionSink::giveUp(const QString &why)
{
    Tell(QStringLiteral("line not stored: ") + why);
    unwatchLink();
    if (m_stored)
        m_sender->empty();
    m_stored = false;
    m_sender->resetLink();
    m_areaPending = m_area.has_value();
    m_gaveUp = true;
    m_lines.removeFirst();
    QTimer::singleShot(0, this, [this] { startLine(); });
}
