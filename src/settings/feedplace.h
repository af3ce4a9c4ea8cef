#pragma once
#include <QString>

// Whether text is a coordinate the feeder takes: decimal degrees from -limit to limit, with
// "." as the separator and nothing else around the digits. Empty text (not given) is valid.
bool ValidDegrees(const QString &text, int limit);
