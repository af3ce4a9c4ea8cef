#pragma once
#include <QString>
#include <optional>

// A report item read as a single-precision number with "." as decimal point;
// nothing when the text is not a finite number.
std::optional<float> ToSingle(const QString &text);
