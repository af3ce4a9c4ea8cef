#include "besideplacement.h"

#include <QtGlobal>

QPoint PlaceBeside(const QRect &anchor, const QSize &frame, const QRect &screen)
{
    const int right = anchor.x() + anchor.width();
    const int left = anchor.x() - frame.width();
    const int roomRight = screen.x() + screen.width() - right;
    const int roomLeft = anchor.x() - screen.x();
    int x;
    if (roomRight >= frame.width())
        x = right;
    else if (roomLeft >= frame.width())
        x = left;
    else
        x = roomRight >= roomLeft ? right : left;
    // On the screen; a frame larger than the screen keeps its top left corner on it.
    x = qMax(screen.x(), qMin(x, screen.x() + screen.width() - frame.width()));
    const int y = qMax(screen.y(), qMin(anchor.y(), screen.y() + screen.height() - frame.height()));
    return QPoint(x, y);
}
