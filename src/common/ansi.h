#pragma once
#include <QByteArray>
#include <QString>

// The "ANSI" code page of the settings file and the stored password: Windows code page 932.
inline constexpr char AnsiCodePage[] = "windows-31j";

QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);
