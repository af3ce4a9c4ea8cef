/*
 * Converts text to and from code page 932 bytes, with a fresh encoder or decoder for each call.
 */
#include "ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray ToAnsi(const QString &text)
{
    QStringEncoder encoder(AnsiCodePage);
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(AnsiCodePage);
    return decoder.decode(bytes);
}
