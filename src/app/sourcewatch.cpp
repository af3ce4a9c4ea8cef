/*
 * Tracks the sources' trouble with a single-shot alarm. Update starts the alarm when sources are
 * wanted but none is connected, and the alarm's timeout sets the trouble. A connection, or no
 * ticked source, stops the alarm and clears the trouble, and troubleChanged fires only on a real
 * change.
 */
#include "sourcewatch.h"
#include "common/guarded.h"
#include "common/loglabels.h"

#include <chrono>

TSourceWatch::TSourceWatch(QObject *parent) : QObject(parent)
{
    FAlarm.setSingleShot(true);
    connect(&FAlarm, &QTimer::timeout, this, [this] { Guarded(LogLabel::MainTrayState, [this] { SetTrouble(true); }); });
}

void TSourceWatch::Update(bool wanted, bool connected, int alarmSeconds)
{
    if (!wanted || connected) {
        FAlarm.stop();
        SetTrouble(false);
    } else if (!FTrouble && !FAlarm.isActive()) {
        FAlarm.start(std::chrono::seconds(alarmSeconds));
    }
}

void TSourceWatch::SetTrouble(bool trouble)
{
    if (trouble == FTrouble)
        return;
    FTrouble = trouble;
    emit troubleChanged();
}
