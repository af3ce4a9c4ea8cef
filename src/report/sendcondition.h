#pragma once
#include "common/eqinfo.h"
#include <QString>

// The conditions as the conditions page shows them (the set in force).
struct TConditionView
{
    bool KeihoOnly = false;      // "警報の発令時のみ" selected
    bool MagEnabled = false;     // magnitude row ticked
    int Mag = 0;                 // magnitude threshold in half steps (up-down position)
    bool ShindoEnabled = false;  // intensity row ticked
    int Shindo = 0;              // intensity threshold in half steps (up-down position)
};

// Whether a parsed report meets the shown conditions.
bool CheckSendCondition(const TConditionView &conditions, const TEqInfo &info);

// Whether AreaCode is one of the three-character codes of a warning-area item;
// failures are logged under label and answer false.
bool KeihoExists(const QString &areas, const QString &label);
