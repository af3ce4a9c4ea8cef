#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of frame size goes so that it stands beside anchor (a frame) on screen
// (the available area): to its right, else to its left, top edges level; where neither
// side has room, on the roomier side, kept on the screen.
QPoint PlaceBeside(const QRect &anchor, const QSize &frame, const QRect &screen);
