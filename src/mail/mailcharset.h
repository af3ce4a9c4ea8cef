#pragma once
#include <QByteArray>
#include <QString>

// Mails go out in UTF-8 or in ISO-2022-JP.
QByteArray mailCharsetName(bool utf8);

// Code units of the character at `at`: 2 for a surrogate pair, 1 for anything else,
// a lone surrogate included.
qsizetype mailCharacterLength(const QString &text, qsizetype at);

// text as the mail's charset carries it. For ISO-2022-JP: the JIS forms of look-alike
// characters, and one "〓" for each character the charset lacks (a lone surrogate too).
QString mailCharsetText(const QString &text, bool utf8);

// text in the mail's charset, as mailCharsetText gives it; ISO-2022-JP text always
// ends in ASCII state.
QByteArray encodeMailText(const QString &text, bool utf8);
