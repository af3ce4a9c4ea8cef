#pragma once
#include "feed/telegram.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads one P2P地震情報 early-warning message (code 556, warnings only) into *telegram;
// notes about parts left out go to *notes. Returns why the message is no usable report,
// or empty.
QString ReadP2PQuake(const QByteArray &bytes, Telegram *telegram, QStringList *notes);
