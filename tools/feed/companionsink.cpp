#include "companionsink.h"
#include "tell.h"

#include "platform/companionmessages.h"

void CompanionSink::start()
{
    QString error;
    if (m_area && !sendArea(&error)) {
        Tell(QStringLiteral("area code not sent: ") + error);
        m_areaPending = true;
    }
}

bool CompanionSink::deliver(const QString &eventId, const QString &line)
{
    QString error;
    // The section's last line tells the series, whichever process stored it.
    if (eventId != m_sender->lastEventId() && !m_sender->startSeries(&error))
        return refuse(error);
    if (m_areaPending) {
        if (!sendArea(&error))
            return refuse(error);
        m_areaPending = false;
    }
    return m_sender->send(line, &error) || refuse(error);
}

bool CompanionSink::sendArea(QString *error)
{
    return !m_area || m_sender->post(CompanionMessage::SendAreaCode, *m_area, 0, error);
}

bool CompanionSink::refuse(const QString &why)
{
    Tell(QStringLiteral("line not stored: ") + why);
    // Take the line back out of the section, so that a program started later does not
    // mail it; the next line starts a new series on a new connection.
    m_sender->startSeries(nullptr);
    m_sender = std::make_unique<CompanionSender>();
    m_areaPending = m_area.has_value();
    return false;
}
