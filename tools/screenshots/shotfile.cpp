/*
 * Screenshot helpers: SaveShot lets pending events run, then writes a widget's grab as a PNG.
 * ShowPage finds a page by object name inside the PageControl1 tab widget.
 */
#include "shotfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>
#include <cstdio>

bool SaveShot(QWidget &widget, const QString &outDir, const QString &name)
{
    QCoreApplication::processEvents();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (widget.grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

QWidget *ShowPage(QWidget &settingsWindow, const char *page)
{
    auto *tabs = settingsWindow.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *shown = tabs ? tabs->findChild<QWidget *>(QLatin1String(page)) : nullptr;
    // A child of that name that is not itself a tab (indexOf below zero) counts as no page.
    if (!shown || tabs->indexOf(shown) < 0) {
        std::fprintf(stderr, "no settings page %s\n", page);
        return nullptr;
    }
    tabs->setCurrentWidget(shown);
    return shown;
}
