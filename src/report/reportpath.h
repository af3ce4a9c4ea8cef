#pragma once
#include "common/records.h"
#include "report/composition.h"
#include "report/conditionsets.h"
#include "report/reportsettings.h"
#include "report/unmailednotes.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>

// A mail addressed for a report or a test send, or why there is none.
struct TNewMail
{
    std::unique_ptr<TMailContent> mail;
    TAddressing why = TAddressing::Unread;
};

// A report's road from a reading pass to the mail queue: filed under its earthquake,
// decided by the condition set in force, addressed, composed and queued, with what the
// settings window shows now.
class TReportPath
{
public:
    explicit TReportPath(TMailQueue &queue);

    // The settings window, once it exists; without it reports are filed but nothing is mailed.
    void SetSettings(const TReportSettings *settings);

    // One report line from a reading pass: shown, filed under its earthquake, mailed.
    void AddInfo(const QString &Text);
    void SendEach(const QString &Text);
    // Send decision and composition from the settings in force.
    bool MakeSubjectBody(const QString &Text, TMailContent &Mail);

    // A mail addressed from the shown account and the checked recipients; none when there
    // is no recipient or no account (a name and a server).
    TNewMail NewMail() const;
    // Hands a mail over to the sender's queue.
    void Queue(std::unique_ptr<TMailContent> mail);

    // Told the account a mail would go by when the first report of an earthquake not seen
    // before arrives, whether or not that report is mailed.
    void SetNewEarthquakeHandler(std::function<void(const TAccount &)> handler);

    // The moment a mail's body is written at; the wall clock unless fixed (pictures).
    void SetClock(std::function<QDateTime()> clock);

    // A new series: the send conditions apply afresh, and what was said about unmailed
    // reports is said again.
    void RestartSendConditions();
    void PopupCondition(quint32 wParam, quint32 lParam);
    // The user's area, from the companion: warnings are looked up for it.
    void SetAreaCode(const QString &code);

    QList<TInfoRec> InfoList;
    TComposeState ComposeState;  // FSendMailMode, FShindo, AlreadySent, AreaCode
    TConditionSets Conditions;

private:
    const TReportSettings *FSettings = nullptr;
    TUnmailedNotes FUnmailed;
    TMailQueue &MailQueue;
    std::function<QDateTime()> FClock = [] { return QDateTime::currentDateTime(); };
    std::function<void(const TAccount &)> FOnNewEarthquake;
};
