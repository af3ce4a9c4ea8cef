/*
 * Parses a report item as a float, rejecting unparsable text and any non-finite value.
 */
#include "report/textnumber.h"

#include <cmath>

std::optional<float> ToSingle(const QString &text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);  // locale-independent: "." only
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
