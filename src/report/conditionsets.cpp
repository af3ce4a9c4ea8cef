#include "report/conditionsets.h"

void TConditionSets::Load(const TConditionView &stored)
{
    Self = stored;
    Shakeye = stored;
}

void TConditionSets::PopupCondition(quint32 wParam, quint32 lParam)
{
    Shakeye.KeihoOnly = Shakeye.KeihoOnly || (lParam & 1);
    Shakeye.MagEnabled = Shakeye.MagEnabled || (lParam & 2);
    Shakeye.ShindoEnabled = Shakeye.ShindoEnabled || (lParam & 4);
    Shakeye.Mag = int(wParam & 0xFFFF);
    Shakeye.Shindo = int(wParam >> 16);
    emit shakeyeChanged();
}
