#pragma once
#include "feed/telegram.h"

#include <QByteArray>
#include <QString>

// Reads one telegram. Answers an empty text on success, else one line saying why the
// input is no usable early-warning telegram (empty, not XML, another kind of document
// or telegram, no EventID or Serial, larger than 1 MiB or nested deeper than 64
// elements); `telegram` is then undefined.
QString ReadTelegram(const QByteArray &bytes, Telegram *telegram);
