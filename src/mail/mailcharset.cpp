#include "mailcharset.h"

#include <QStringEncoder>

namespace {

const char *const Iso2022Jp = "ISO-2022-JP";
const QByteArray AsciiEscape("\x1b(B");
const QByteArray KanjiEscape("\x1b$B");
const QChar Geta(0x3013);  // 〓, the usual stand-in for a missing character

// The system converter follows the Microsoft table: it refuses these JIS characters
// but takes the forms it maps to the same JIS codes.
char16_t microsoftForm(char16_t c)
{
    switch (c) {
    case 0x301C: return 0xFF5E;  // wave dash
    case 0x2016: return 0x2225;  // double vertical line
    case 0x2212: return 0xFF0D;  // minus sign
    case 0x2014: return 0x2015;  // em dash
    case 0x00A2: return 0xFFE0;  // cent
    case 0x00A3: return 0xFFE1;  // pound
    case 0x00AC: return 0xFFE2;  // not sign
    default: return c;
    }
}

bool isHalfWidthKana(QChar c)
{
    return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
}

// Half-width katakana (not in ISO-2022-JP) as full-width, voiced marks joined.
QString fullWidthKana(const QString &run)
{
    QString wide = run.normalized(QString::NormalizationForm_KC);
    wide.replace(QChar(0x3099), QChar(0x309B));  // a lone sound mark keeps its spacing form
    wide.replace(QChar(0x309A), QChar(0x309C));
    return wide;
}

QString withJisForms(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (isHalfWidthKana(text.at(i))) {
            qsizetype end = i;
            while (end < text.size() && isHalfWidthKana(text.at(end)))
                ++end;
            out += fullWidthKana(text.mid(i, end - i));
            i = end;
        } else {
            out += QChar(microsoftForm(text.at(i).unicode()));
            ++i;
        }
    }
    return out;
}

bool isJisX0208Row(char row)
{
    return (row >= 0x21 && row <= 0x28) || (row >= 0x30 && row <= 0x74);
}

// Whether one character encodes into strict ISO-2022-JP: ASCII, JIS Roman, or a
// JIS X 0208 code (the converter also takes the NEC and IBM rows, which it lacks).
bool isStrictJis(const QString &character)
{
    // Bytes that would switch the charset's state, and the converter's own stand-in.
    const char16_t first = character.at(0).unicode();
    if (first == 0x1B || first == 0x0E || first == 0x0F || first == 0x1A)
        return false;
    // A fresh converter for each character: Qt 6.4's keeps its error state across
    // resetState() and writes 0x1A for a refused character, so 0x1A counts as refused.
    QStringEncoder encoder(Iso2022Jp);
    const QByteArray bytes = encoder.encode(character);
    if (encoder.hasError() || bytes.isEmpty() || bytes.contains('\x1a'))
        return false;
    if (bytes.startsWith(KanjiEscape) || bytes.startsWith("\x1b$@"))
        return bytes.size() >= 5 && isJisX0208Row(bytes.at(3));
    return true;
}

QString strictJisText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = mailCharacterLength(text, i);
        const QString character = text.mid(i, length);
        out += isStrictJis(character) ? character : QString(Geta);
        i += length;
    }
    return out;
}

bool endsInAscii(const QByteArray &bytes)
{
    const qsizetype lastEscape = bytes.lastIndexOf('\x1b');
    return lastEscape < 0 || bytes.mid(lastEscape, 3) == AsciiEscape;
}

QByteArray encodeIso2022Jp(const QString &text)
{
    QStringEncoder encoder(Iso2022Jp);
    QByteArray bytes = encoder.encode(mailCharsetText(text, false));
    // The converter does not return to ASCII at the end of a text.
    if (!endsInAscii(bytes))
        bytes += AsciiEscape;
    return bytes;
}

} // namespace

QByteArray mailCharsetName(bool utf8)
{
    return utf8 ? QByteArray("UTF-8") : QByteArray(Iso2022Jp);
}

qsizetype mailCharacterLength(const QString &text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

QString mailCharsetText(const QString &text, bool utf8)
{
    return utf8 ? text : strictJisText(withJisForms(text));
}

QByteArray encodeMailText(const QString &text, bool utf8)
{
    return utf8 ? text.toUtf8() : encodeIso2022Jp(text);
}
