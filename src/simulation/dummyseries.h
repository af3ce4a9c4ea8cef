#pragma once
#include "common/records.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// A uniformly drawn integer from 0 to n-1.
using RandomSource = std::function<int(int n)>;

// A random source of its own, started from seed.
RandomSource SeededRandom(quint32 seed);

// A made-up earthquake: the scenario line for the memo and its planned report lines.
struct TDummySeries
{
    QString Scenario;
    QList<TDummyRec> Records;
};

// Draws an earthquake that starts at occureTime and plans its three to seven reports.
// lowShindo widens distance and depth so the predicted intensity comes out lower.
TDummySeries MakeDummySeries(const QDateTime &occureTime, bool lowShindo, const RandomSource &random);
