/*
 * Builds a program of its own under a 15-point application font. It shows the settings window's
 * log page and the simulation window, and draws both into one picture laid out as they sit on
 * screen. The old font is put back whether or not the file was written.
 */
#include "largeshots.h"
#include "shotfile.h"
#include "app/rumblaprogram.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

bool SaveLargeFontShot(const QString &outDir)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(15);
    QApplication::setFont(large);
    // Its own scope, so that the program and its windows are gone before the font is restored.
    bool saved = false;
    {
        TRumblaProgram program(false, [] { return false; });
        TSendMailForm &settings = program.SendMailForm();
        settings.show();
        settings.move(40, 40);
        if (ShowPage(settings, "RecipientsPage")) {
            settings.findChild<QAbstractButton *>(QStringLiteral("Button16"))->click();  // Simulation
            ShowPage(settings, "LogPage");
            QCoreApplication::processEvents();
            TRumblaTestForm &simulation = program.TestForm();
            // The union of both frames sizes the canvas. Each grab goes at its offset from the
            // union's corner: a window at (40,40) with the union starting at (30,20) lands at
            // (10,20).
            const QRect both = settings.frameGeometry().united(simulation.frameGeometry());
            QPixmap picture(both.size());
            // The fill shows wherever neither window covers the union.
            picture.fill(QColor(0x3A, 0x4A, 0x5A));
            QPainter painter(&picture);
            painter.drawPixmap(settings.geometry().topLeft() - both.topLeft(), settings.grab());
            painter.drawPixmap(simulation.geometry().topLeft() - both.topLeft(),
                               simulation.grab());
            painter.end();
            const QString file = QDir(outDir).filePath(QStringLiteral("simulation-15pt.png"));
            saved = picture.save(file);
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        }
    }
    QApplication::setFont(before);
    return saved;
}
