#pragma once
#include "feed/telegram.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads one Wolfx JMA early-warning message (type "jma_eew") into *telegram; notes
// about parts left out go to *notes. Returns why the message is no usable report, or
// empty. Every Wolfx report counts as a forecast update: its Serial is the update's.
QString ReadWolfx(const QByteArray &bytes, Telegram *telegram, QStringList *notes);
