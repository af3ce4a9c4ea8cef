#pragma once
#include "common/records.h"
#include "report/composition.h"

#include <QStringList>

// Whether a mail could be addressed, and if not, why.
enum class TAddressing
{
    Addressed,
    NoAccount,    // no account name or no server
    NoRecipient,  // no recipient checked
    OnlySender,   // every checked recipient is the sender's own address, which is left out
    Unread,       // no settings to read yet, or reading them failed (and was logged)
};

// The settings in force for one report, as the settings window shows them now.
class TReportSettings
{
public:
    virtual ~TReportSettings() = default;

    virtual TMailFormat MailFormat() const = 0;
    // "報ごとに送信する": mail each report as it arrives.
    virtual bool SendEachSelected() const = 0;
    // The shown account, committed or not, and the checked recipients for one mail. The
    // account is only read when the recipient list has entries.
    virtual TAddressing SetPara(TAccount &account, QStringList &addressList) const = 0;
    // "宛先を表示しない (Bcc)": the recipients go in the envelope only.
    virtual bool HideRecipients() const = 0;
    // "再送を続ける時間": how long after the report a transient failure is retried.
    virtual int RetrySeconds() const = 0;
    // The accounts a mail falls back to, other than the shown one, in list order.
    virtual QList<TAccount> FallbackAccounts() const = 0;
};
