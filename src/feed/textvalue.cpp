/*
 * Builds one report-line item from a telegram text in one pass: line ends become blanks and commas
 * become "、". ASCII blanks and tabs are then trimmed from both ends.
 */
#include "feed/textvalue.h"

QString CleanText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // A CR LF pair gives one blank, not two. "\r\n a,b\n" becomes "  a、b " before trimming
            // and "a、b" after it.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char(',')) {
            out += QStringLiteral("、");
        } else {
            out += c;
        }
    }
    // Only the blanks named above are trimmed: a full-width space belongs to the text.
    qsizetype begin = 0;
    qsizetype end = out.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(out.at(begin)))
        ++begin;
    while (end > begin && blank(out.at(end - 1)))
        --end;
    return out.mid(begin, end - begin);
}
