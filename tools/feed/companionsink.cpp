#include "companionsink.h"
#include "tell.h"

#include "platform/companionmessages.h"
#include "platform/companionpost.h"

namespace {

constexpr int SectionSlots = 31;

} // namespace

CompanionSink::CompanionSink(std::optional<int> area) : m_area(area)
{
    m_list.Init();
}

void CompanionSink::start()
{
    if (m_area && !post(CompanionMessage::SendAreaCode, *m_area)) {
        Tell(QStringLiteral("area code not sent: ") + m_postError);
        m_areaPending = true;
    }
}

bool CompanionSink::deliver(const QString &eventId, const QString &line)
{
    if (eventId != m_lastEvent || m_list.Count() >= SectionSlots) {
        m_list.Clear();
        m_lastEvent.clear();
        if (!post(CompanionMessage::MMF_Init))
            return refuse(m_postError);
        m_lastEvent = eventId;
    }
    if (m_areaPending && m_area) {
        if (!post(CompanionMessage::SendAreaCode, *m_area))
            return refuse(m_postError);
        m_areaPending = false;
    }
    const int before = m_list.Count();
    m_list.Add(line);
    if (m_list.Count() == before)
        return refuse(QStringLiteral("it does not fit into the live section"));
    if (!post(CompanionMessage::Received)) {
        // Taken back, so that a program started later does not mail a stale line.
        m_list.Clear();
        m_lastEvent.clear();
        return refuse(m_postError);
    }
    return true;
}

bool CompanionSink::post(quint32 message, qint32 wParam)
{
    if (PostCompanionMessage(message, wParam, 0, &m_postError))
        return true;
    m_areaPending = true;
    return false;
}

bool CompanionSink::refuse(const QString &why)
{
    Tell(QStringLiteral("line not stored: ") + why);
    return false;
}
