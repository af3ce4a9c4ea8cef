#pragma once
#include "common/records.h"
#include "report/composition.h"

#include <QStringList>

// The settings in force for one report, as the settings window shows them now.
class TReportSettings
{
public:
    virtual ~TReportSettings() = default;

    virtual TMailFormat MailFormat() const = 0;
    // "報ごとに送信する": mail each report as it arrives.
    virtual bool SendEachSelected() const = 0;
    // The shown account, committed or not, and the checked recipients for one mail.
    virtual void SetPara(TAccount &account, QStringList &addressList) const = 0;
};
