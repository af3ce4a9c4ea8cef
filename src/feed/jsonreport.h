#pragma once
#include "feed/telegram.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the services' JSON readers share in filling a Telegram, so that their reports
// become lines exactly as telegrams do.

// The hypocentre as the telegrams' coordinate ("+35.7+140.1-70000/"), one decimal each;
// empty when the position is unknown (outside the globe), without the depth when that
// is unknown (negative). Only whole km of the depth count.
QString JsonCoordinate(std::optional<double> latitude, std::optional<double> longitude, std::optional<double> depthKm);

// The magnitude with one decimal; empty when unknown (negative).
QString JsonMagnitude(std::optional<double> magnitude);

// The table's codes of the area names, in order; each name the table lacks is left out
// with a note naming it.
QStringList AreaCodesOfNames(const QStringList &names, QStringList *notes);

// Why the report cannot be told apart from others; empty when it can.
QString MissingIdentity(const Telegram &telegram);
