#pragma once
#include "linesink.h"

#include "shm/mmfilestringlist.h"

#include <optional>

// Plays the companion's part for the running program: each line goes into the live
// section, followed by Received. A new earthquake, or a full section, starts the list
// afresh with MMF_Init. When the program cannot be reached the line is not kept (a
// warning mailed minutes later helps nobody), and the area code is sent again before
// the next line, since a restarted program has forgotten it.
class CompanionSink : public LineSink
{
public:
    explicit CompanionSink(std::optional<int> area);

    // Sends the area code, if one was given.
    void start();
    bool deliver(const QString &eventId, const QString &line) override;

private:
    bool post(quint32 message, qint32 wParam = 0);
    bool refuse(const QString &why);

    TMMFileStringList m_list{true, false};
    std::optional<int> m_area;
    bool m_areaPending = false;
    QString m_lastEvent;  // earthquake of the lines in the section; empty: start afresh
    QString m_postError;
};
