#include "report/sendcondition.h"
#include "common/guarded.h"
#include "common/failure.h"
#include "common/globals.h"
#include "common/log.h"
#include "report/textnumber.h"

bool CheckSendCondition(const TConditionView &conditions, const TEqInfo &info)
{
    if (conditions.KeihoOnly)
        return KeihoExists(info.Items[17], QStringLiteral("TSendMailForm.MakeSubjectBody.KeihoExists"));

    // The window reads the up-down positions, which stay within the controls' ranges.
    Q_ASSERT(conditions.Mag >= 0 && conditions.Mag <= 18);
    Q_ASSERT(conditions.Shindo >= 0 && conditions.Shindo <= 14);

    const std::optional<float> mag = ToSingle(info.Items[10]);
    const std::optional<float> shindo = ToSingle(info.Items[12]);
    if (!mag || !shindo)
        return false;
    if (conditions.MagEnabled && *mag >= conditions.Mag / 2.0f)
        return true;
    if (conditions.ShindoEnabled && *shindo >= conditions.Shindo / 2.0f)
        return true;
    return false;
}

bool KeihoExists(const QString &areas, const QString &label)
{
    try {
        for (int pos = 0; pos < areas.size(); pos += 3) {
            if (areas.mid(pos, 3) == AreaCode)
                return true;
        }
        return false;
    } catch (const std::exception &e) {
        LogFailure(label, failureText(e));
        return false;
    }
}
