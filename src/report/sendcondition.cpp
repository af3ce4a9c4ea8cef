/*
 * Decides whether a parsed report passes a condition set, either by a warning-area match alone or
 * by magnitude and intensity thresholds kept in half steps.
 */
#include "report/sendcondition.h"
#include "report/textnumber.h"

bool CheckSendCondition(const TConditionView &conditions, const QString &areaCode, const TEqInfo &info)
{
    if (conditions.KeihoOnly)
        return KeihoExists(info.Items[17], areaCode);

    Q_ASSERT(conditions.Mag >= MagSteps.first && conditions.Mag <= MagSteps.second);
    Q_ASSERT(conditions.Shindo >= ShindoSteps.first && conditions.Shindo <= ShindoSteps.second);

    const std::optional<float> mag = ToSingle(info.Items[10]);
    const std::optional<float> shindo = ToSingle(info.Items[12]);
    // A non-numeric magnitude or intensity fails the report, even when only the other condition is
    // enabled.
    if (!mag || !shindo)
        return false;
    // Thresholds are halved, so Mag 9 means M4.5 and a report of 4.5 passes; with neither
    // condition enabled nothing passes.
    if (conditions.MagEnabled && *mag >= conditions.Mag / 2.0f)
        return true;
    if (conditions.ShindoEnabled && *shindo >= conditions.Shindo / 2.0f)
        return true;
    return false;
}

bool KeihoExists(const QString &areas, const QString &areaCode)
{
    for (int pos = 0; pos < areas.size(); pos += 3) {
        if (areas.mid(pos, 3) == areaCode)
            return true;
    }
    return false;
}
