#pragma once
#include "common/eqinfo.h"
#include <QString>

#include <utility>

// One set of send conditions.
struct TConditionView
{
    bool KeihoOnly = false;      // "警報の発令時のみ"
    bool MagEnabled = false;     // magnitude condition on
    int Mag = 0;                 // magnitude threshold in half steps
    bool ShindoEnabled = false;  // intensity condition on
    int Shindo = 0;              // intensity threshold in half steps
};

// The ranges of the thresholds in half steps: M0.0 to 9.0, intensity 0.0 to 7.0.
constexpr std::pair<int, int> MagSteps{0, 18};
constexpr std::pair<int, int> ShindoSteps{0, 14};

// Whether a parsed report meets the conditions (thresholds within their ranges) for the
// user's area.
bool CheckSendCondition(const TConditionView &conditions, const QString &areaCode, const TEqInfo &info);

// Whether areaCode is one of the three-character codes of a warning-area item.
bool KeihoExists(const QString &areas, const QString &areaCode);
