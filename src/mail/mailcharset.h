#pragma once
#include <QByteArray>
#include <QString>

// Mails go out in UTF-8 or in ISO-2022-JP.
QByteArray MailCharsetName(bool utf8);

// text in the mail's charset. ISO-2022-JP text uses the JIS forms of look-alike
// characters, "〓" for anything the charset lacks, and always ends in ASCII state.
QByteArray EncodeMailText(const QString &text, bool utf8);
