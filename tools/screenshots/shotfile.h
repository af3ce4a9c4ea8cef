#pragma once
#include <QDateTime>
#include <QString>

// The moment every picture shows.
inline const QDateTime ShotTime(QDate(2024, 5, 20), QTime(9, 30, 0));

class QWidget;

// Lets pending paints happen, then saves the widget as outDir/name.png; false, with a line
// on stderr, when the file cannot be written.
bool SaveShot(QWidget &widget, const QString &outDir, const QString &name);

// Brings the settings window's page with this object name to the front; null, with a line
// on stderr, when there is none. Pages go by name, never by position, so that a page added
// later moves no picture.
QWidget *ShowPage(QWidget &settingsWindow, const char *page);
