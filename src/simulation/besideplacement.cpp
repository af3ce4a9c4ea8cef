#include "besideplacement.h"

#include <QtGlobal>

namespace {

// The nearest place to at where the whole frame is on the screen; a frame larger than the
// screen keeps its top left corner on it.
QPoint OnScreen(QPoint at, const QSize &frame, const QRect &screen)
{
    at.setX(qMax(screen.x(), qMin(at.x(), screen.x() + screen.width() - frame.width())));
    at.setY(qMax(screen.y(), qMin(at.y(), screen.y() + screen.height() - frame.height())));
    return at;
}

qint64 Area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QPoint PlaceBeside(const QRect &anchor, const QRect &keepClear, const QRect &tabs, const QSize &frame,
                   const QRect &screen)
{
    const int right = anchor.x() + anchor.width();
    const int left = anchor.x() - frame.width();
    const int bottom = anchor.y() + anchor.height();
    const QPoint places[] = {
        {right, anchor.y()}, {left, anchor.y()},     // beside, top edges level
        {anchor.x(), bottom}, {anchor.x(), anchor.y() - frame.height()},  // below, above
        {right, bottom - frame.height()}, {left, bottom - frame.height()},  // beside, bottom edges level
    };
    QPoint best;
    qint64 least = -1;
    for (const QPoint &place : places) {
        const QPoint at = OnScreen(place, frame, screen);
        const QRect window(at, frame);
        // Covering the tabs costs more than covering all of the rest.
        const qint64 cost = Area(window.intersected(keepClear))
                            + (window.intersects(tabs) ? Area(keepClear) + 1 : 0);
        if (least < 0 || cost < least) {
            best = at;
            least = cost;
        }
    }
    return best;
}
