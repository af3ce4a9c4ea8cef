#pragma once
#include "linesink.h"

#include "shm/companionsender.h"

#include <memory>
#include <optional>

// Plays the companion's part for the running program: each line goes into the live
// section, followed by Received, and waits until the program has read it. A line
// of another earthquake than the section's last line starts the list afresh with
// MMF_Init (as does a full section). When the
// program cannot be reached the line is not kept (a warning mailed minutes later helps
// nobody), and the area code is sent again before the next line, since a restarted
// program has forgotten it.
class CompanionSink : public LineSink
{
public:
    explicit CompanionSink(std::optional<int> area) : m_area(area) {}

    // Sends the area code, if one was given.
    void start();
    bool deliver(const QString &eventId, const QString &line) override;

private:
    bool sendArea(QString *error);
    bool refuse(const QString &why);

    std::unique_ptr<CompanionSender> m_sender = std::make_unique<CompanionSender>();
    std::optional<int> m_area;
    bool m_areaPending = false;
};
