#pragma once
#include "report/sendcondition.h"

#include <QObject>

// The two sets of send conditions, the user's own and the companion's popup conditions,
// and which of them is in force. The conditions page shows and edits them.
class TConditionSets : public QObject
{
    Q_OBJECT

public:
    // Both sets start from the stored own conditions.
    void Load(const TConditionView &stored, bool useShakeye);

    // The companion's popup conditions from its message: thresholds are replaced, the
    // three flags (LParam bits 0 to 2) are only ever switched on.
    void PopupCondition(quint32 wParam, quint32 lParam);

    bool ShakeyeInForce() const { return FShakeyeInForce; }
    void SetShakeyeInForce(bool shakeye) { FShakeyeInForce = shakeye; }

    // The set the decision applies, its thresholds held to the ranges a threshold can
    // take (0 to 18 and 0 to 14 half steps).
    TConditionView InForce() const;

    // Thresholds in half steps; M5.0 and intensity 3.5 until the settings file says otherwise.
    TConditionView Self{false, false, 10, false, 7};
    TConditionView Shakeye{false, false, 10, false, 7};

signals:
    void shakeyeChanged();

private:
    bool FShakeyeInForce = true;
};
