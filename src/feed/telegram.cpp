/*
 * Derives a telegram's kind from its texts. title() prefers the control title, and the warning,
 * cancel and final tests compare against fixed Japanese texts. The JSON readers' Family and Final
 * flags take effect where they are set.
 */
#include "feed/telegram.h"

namespace {

const QString WarningTitle = QStringLiteral("緊急地震速報（警報）");
const QString ForecastTitle = QStringLiteral("緊急地震速報（予報）");
const QString GroundMotionTitle = QStringLiteral("緊急地震速報（地震動予報）");
const QString FinalNotice = QStringLiteral("この情報をもって、緊急地震速報：最終報とします。");

} // namespace

QString EarlyWarningTitle(ReportFamily family)
{
    return family == ReportFamily::Warning ? WarningTitle : ForecastTitle;
}

QString Telegram::title() const
{
    return ControlTitle.isEmpty() ? HeadTitle : ControlTitle;
}

bool Telegram::isEarlyWarning() const
{
    const QString t = title();
    return t == WarningTitle || t == ForecastTitle || t == GroundMotionTitle;
}

bool Telegram::isWarning() const
{
    return title() == WarningTitle;
}

bool Telegram::isCancel() const
{
    return InfoType == QStringLiteral("取消");
}

bool Telegram::isAssumed() const
{
    return Condition == QStringLiteral("仮定震源要素");
}

bool Telegram::isFinal() const
{
    // Any of three signs makes a report final: a cancel, the JSON readers' flag, or the XML
    // closing notice.
    return isCancel() || Final || NextAdvisory == FinalNotice;
}

ReportFamily Telegram::family() const
{
    if (Family)
        return *Family;
    return isWarning() ? ReportFamily::Warning : ReportFamily::Forecast;
}
