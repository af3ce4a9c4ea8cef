/*
 * Opens the shared string list on first use and feeds it line by line, posting a message over the
 * companion channel after each store and waiting for its acknowledgment. fits checks both the
 * entry limit and the byte budget; send empties a full section only after the program has
 * acknowledged reading everything in it. Every failure path goes through fail, which records the
 * kind for lastFailure and fills the optional error text; a channel that fails is reset so the
 * next post reconnects.
 */
#include "companionsender.h"

#include "platform/companionmessages.h"

namespace {

// The list's own limits: 31 entries, texts packed after the header in 32768 bytes.
constexpr int maxEntries = 31;
// Each entry takes 2 bytes per UTF-16 unit after the 260-byte header.
constexpr qint64 sectionBytes = 32768;

} // namespace

// Created as writer, not test; Init loads the header once so the first count sees entries already
// in the section.
TMMFileStringList &CompanionSender::list()
{
    if (!m_list) {
        m_list = std::make_unique<TMMFileStringList>(true, false);
        m_list->Init();
    }
    return *m_list;
}

bool CompanionSender::fail(Failure kind, QString *error, const QString &text)
{
    m_lastFailure = kind;
    if (error)
        *error = text;
    return false;
}

bool CompanionSender::fits(const QString &line)
{
    // With 3 entries of 100 units, used is 260 + 600 = 860, so a line of up to 15954 units still
    // fits.
    const int count = list().Count();
    if (count >= maxEntries)
        return false;
    qint64 used = TMMF_FAT::Bytes;
    for (int i = 0; i < count; ++i)
        used += 2 * qint64(list().GetString(i).size());
    return used + 2 * qint64(line.size()) <= sectionBytes;
}

bool CompanionSender::store(const QString &line, QString *error)
{
    if (!fits(line))
        return fail(Failure::NotStored, error, list().Count() >= maxEntries
                               ? QStringLiteral("not stored: the live section already holds %1 entries").arg(maxEntries)
                               : QStringLiteral("not stored: the line does not fit into the live section"));
    if (!list().Add(line))
        return fail(Failure::NotStored, error, QStringLiteral("not stored: the live section cannot be written"));
    return true;
}

bool CompanionSender::send(const QString &line, QString *error)
{
    if (line.isEmpty())
        return true;
    // A line over (32768 - 260) / 2 = 16254 units never fits, even in an empty section, so it is
    // refused before anything is emptied.
    if (TMMF_FAT::Bytes + 2 * qint64(line.size()) > sectionBytes)
        return fail(Failure::NotStored, error,
                    QStringLiteral("not stored: the line is longer than the live section holds"));
    // Before the section is emptied the program reads what it holds: a Received is
    // acknowledged only after the reading pass. A line another writer stored meanwhile is
    // read first.
    if (!fits(line)) {
        int held = 0;
        // The section is emptied only at exactly the count the program was just told to read; a
        // line added meanwhile makes another pass.
        do {
            held = count();
            if (!post(CompanionMessage::Received, 0, 0, error))
                return false;
        } while (!emptyIfCount(held));
        // Tells the program to read from entry 0 again before the new line arrives.
        if (!post(CompanionMessage::MMF_Init, 0, 0, error))
            return false;
    }
    return store(line, error) && post(CompanionMessage::Received, 0, 0, error);
}

QString CompanionSender::lastEventId()
{
    const TMMFileEntries entries = list().Entries();
    // Takes the second comma-separated field of the last line; a line without a comma gives an
    // empty id.
    return entries.Count() > 0 ? entries.GetString(entries.Count() - 1).section(QLatin1Char(','), 1, 1) : QString();
}

int CompanionSender::count()
{
    return list().Entries().Count();
}

void CompanionSender::empty()
{
    list().Clear();
}

bool CompanionSender::emptyIfCount(int count)
{
    return list().ClearIfCount(count);
}

bool CompanionSender::startSeries(QString *error)
{
    empty();
    return post(CompanionMessage::MMF_Init, 0, 0, error);
}

bool CompanionSender::post(quint32 message, qint32 wParam, qint32 lParam, QString *error)
{
    if (!postOnly(message, wParam, lParam, error))
        return false;
    QString why;
    // A timeout drops the connection so the next post starts afresh.
    if (!m_channel.waitAcknowledged(AcknowledgmentWaitMs, &why)) {
        resetLink();
        return fail(Failure::NotHandled, error, why);
    }
    return true;
}

bool CompanionSender::postOnly(quint32 message, qint32 wParam, qint32 lParam, QString *error)
{
    QString why;
    if (!m_channel.isOpen() && !m_channel.open(&why))
        return fail(m_channel.notRunning() ? Failure::NotRunning : Failure::NotHandled, error, why);
    if (!m_channel.write(CompanionRecord{message, wParam, lParam}, &why)) {
        // The next message connects afresh, to a program that may have been restarted.
        resetLink();
        return fail(Failure::NotHandled, error, why);
    }
    return true;
}
