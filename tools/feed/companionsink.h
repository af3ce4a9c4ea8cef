#pragma once
#include "linesink.h"

#include "shm/companionsender.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>

// Plays the companion's part for the running program: each line goes into the live
// section, followed by Received, and the next line waits until the program has read
// it. Nothing here blocks: acknowledgments are read as they come, from the event loop,
// and later lines queue behind the one under way (at most MaxWaiting).
//
// A line of another earthquake than the section's last line starts the list afresh
// with MMF_Init; a full section is first read out (Received), then emptied. A line that
// reached the section stays there however long the program takes (a paused relay
// mails it late rather than never). When the connection ends, the line is stored again
// and Received posted to whoever listens now, since a restarted program skips what the
// section held at its start; only when nobody listens is it taken back out and given
// up (a warning mailed minutes later helps nobody). The area code is sent again before
// the next line after that, since a restarted program has forgotten it.
class CompanionSink : public QObject, public LineSink
{
    Q_OBJECT
public:
    static constexpr int MaxWaiting = 1000;

    // The area code, if one is given, goes to the program just before the first line,
    // without a wait at start.
    explicit CompanionSink(std::optional<int> area);
    bool deliver(const QString &eventId, const QString &line) override;
    void whenSettled(std::function<void()> done) override;
    bool gaveUpSome() const override { return m_gaveUp; }

private:
    struct Line
    {
        QString EventID;
        QString Text;
    };
    enum class Step { Idle, ReadingOut, Storing };

    void startLine();
    void readOut();
    void storeLine(bool emptyFirst);
    void acknowledgmentsArrived();
    void connectionLost(const QString &why);
    void giveUp(const QString &why);
    bool postOnly(quint32 message, qint32 wParam);
    void watchLink();
    void unwatchLink();

    std::unique_ptr<CompanionSender> m_sender = std::make_unique<CompanionSender>();
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_slow;  // says once that the program is slow to acknowledge
    std::optional<int> m_area;
    bool m_areaPending;
    QList<Line> m_lines;  // the first is under way while m_step is not Idle
    Step m_step = Step::Idle;
    int m_readOutCount = 0;  // the section's lines when the read-out was asked for
    bool m_stored = false;  // the line under way is in the section
    bool m_gaveUp = false;
    std::function<void()> m_settled;
};
