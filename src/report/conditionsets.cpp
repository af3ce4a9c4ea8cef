/*
 * Holds the user's own condition set and the companion's set. PopupCondition alters only the
 * companion set, and InForce returns a clamped copy of whichever set is chosen.
 */
#include "report/conditionsets.h"

#include <algorithm>

void TConditionSets::Load(const TConditionView &stored, bool useShakeye)
{
    Self = stored;
    Shakeye = stored;
    FShakeyeInForce = useShakeye;
}

void TConditionSets::PopupCondition(quint32 wParam, quint32 lParam)
{
    Shakeye.KeihoOnly = Shakeye.KeihoOnly || (lParam & 1);
    Shakeye.MagEnabled = Shakeye.MagEnabled || (lParam & 2);
    Shakeye.ShindoEnabled = Shakeye.ShindoEnabled || (lParam & 4);
    // Example: wParam 0x0007000A gives Mag 10 from the low 16 bits and Shindo 7 from the high 16
    // bits.
    Shakeye.Mag = int(wParam & 0xFFFF);
    Shakeye.Shindo = int(wParam >> 16);
    emit shakeyeChanged();
}

TConditionView TConditionSets::InForce() const
{
    TConditionView view = FShakeyeInForce ? Shakeye : Self;
    view.Mag = std::clamp(view.Mag, MagSteps.first, MagSteps.second);
    view.Shindo = std::clamp(view.Shindo, ShindoSteps.first, ShindoSteps.second);
    return view;
}
