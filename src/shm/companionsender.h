#pragma once
#include "mmfilestringlist.h"

#include "platform/companionchannel.h"

#include <QString>
#include <memory>

// The companion's side of the link, for the tools that feed the program: stores report
// lines in the live section (writer role, created when missing) and posts messages over
// one connection, waiting after each until the program has handled it. Because every
// Received is acknowledged only after the program's reading pass, a full section can be
// emptied safely: any number of lines goes through, in order, none lost at the wrap.
// Failures return false with a one-line reason in `error`.
class CompanionSender
{
public:
    static constexpr int AcknowledgmentWaitMs = 10000;

    // Stores `line` as the next entry and posts Received. When the section has no room
    // left, it is emptied and MMF_Init posted first. An empty line is skipped.
    bool send(const QString &line, QString *error);
    // Stores `line` without posting; false when the section has no room left.
    bool store(const QString &line, QString *error);
    // EventID (item 1) of the last line in the live section, whoever stored it; empty
    // when the section holds none. A line of another earthquake starts a new series.
    QString lastEventId();
    // How many lines the live section holds, whoever stored them.
    int count();
    // Empties the live section and posts MMF_Init, so the program reads from entry 0 again.
    bool startSeries(QString *error);
    // Empties the live section without a word to the program.
    void empty();
    // Empties it only while it holds `count` lines; false when another writer added one.
    bool emptyIfCount(int count);
    // Posts one message and waits for the program to handle it.
    bool post(quint32 message, qint32 wParam, qint32 lParam, QString *error);
    // Posts one message without waiting; its acknowledgment is taken later.
    bool postOnly(quint32 message, qint32 wParam, qint32 lParam, QString *error);
    // Whether `line` fits into the live section as it is now.
    bool fits(const QString &line);
    // The link to the program, for callers that wait in their own event loop; resetLink()
    // closes it so the next message connects afresh.
    CompanionChannel &link() { return m_channel; }
    void resetLink() { m_channel = CompanionChannel(); }

    // What the last failure was: nobody listens on the companion socket; the line was
    // not stored (the next one may be); or the program did not take or answer a message,
    // after which nothing more should be sent.
    enum class Failure { NotRunning, NotStored, NotHandled };
    Failure lastFailure() const { return m_lastFailure; }

private:
    TMMFileStringList &list();
    bool fail(Failure kind, QString *error, const QString &text);

    std::unique_ptr<TMMFileStringList> m_list;
    CompanionChannel m_channel;
    Failure m_lastFailure = Failure::NotHandled;
};
