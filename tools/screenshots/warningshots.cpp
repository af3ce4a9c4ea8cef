/*
 * Puts the tray state into its warning with a passed check and a line naming the unreachable
 * sources. It saves the tray tooltip drawn as a framed label, then the settings window under a
 * drawn title bar.
 */
#include "warningshots.h"
#include "shotfile.h"
#include "app/rumblaprogram.h"
#include "app/traystate.h"
#include "settings/sendmailform.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <cstdio>

namespace {

// The window as a desktop shows it: its title above it.
bool SaveWithTitle(QWidget &window, const QString &outDir, const QString &name)
{
    const QPixmap inside = window.grab();
    // One line of the window's font plus 12 pixels. The title is inset 8 pixels on each side and
    // elided to fit the window's width.
    const int bar = window.fontMetrics().height() + 12;
    QPixmap framed(inside.width(), inside.height() + bar);
    // Dark and BrightText from the window's own palette give the bar its contrast.
    framed.fill(window.palette().color(QPalette::Dark));
    QPainter painter(&framed);
    painter.setPen(window.palette().color(QPalette::BrightText));
    painter.setFont(window.font());
    painter.drawText(QRect(8, 0, inside.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(window.windowTitle(), Qt::ElideRight, inside.width() - 16));
    painter.drawPixmap(0, bar, inside);
    painter.end();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (framed.save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

bool SaveWarningShots(TRumblaProgram &program, const QString &outDir)
{
    TTrayState &state = program.TrayState();
    state.Delivery(DeliveryEvent{DeliveryEvent::What::CheckPassed, QStringLiteral("自宅"), {}, ShotTime});
    state.Sources(QStringLiteral("受信元に接続できません: Wolfx, P2P地震情報"));

    QLabel tip(state.ToolTip());
    tip.setPalette(QToolTip::palette());
    tip.setAutoFillBackground(true);
    tip.setFrameStyle(QFrame::Box | QFrame::Plain);
    tip.setMargin(4);
    // Sized to its text before grabbing, so the picture has no empty space.
    tip.adjustSize();
    // The title shot is taken only once the tooltip file was written.
    return SaveShot(tip, outDir, QStringLiteral("tray-warning"))
           && SaveWithTitle(program.SendMailForm(), outDir, QStringLiteral("settings-warning"));
}
