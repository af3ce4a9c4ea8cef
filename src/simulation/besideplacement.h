#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of frame size goes beside anchor (a window's frame) on screen (the
// available area), covering nothing of keepClear (the part of the anchor the user reads):
// to its right, else to its left, top edges level; else below it, else above it, left
// edges level. Where no place keeps clear, it stands beside the anchor covering as little
// of keepClear as it can, and tabs (the anchor's tab bar) only where nothing else will do.
// The window is kept on the screen.
QPoint PlaceBeside(const QRect &anchor, const QRect &keepClear, const QRect &tabs, const QSize &frame,
                   const QRect &screen);
