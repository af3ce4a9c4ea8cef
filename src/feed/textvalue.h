#pragma once
#include <QString>

// A telegram's text value made safe for one item of a report line: blanks, CR and LF
// trimmed from both ends, each CR, LF or CR LF inside made one blank, and each comma
// (which would split the item) made "、".
QString CleanText(const QString &text);
