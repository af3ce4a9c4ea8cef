#pragma once
#include <QString>

class QWidget;

// Lets pending paints happen, then saves the widget as outDir/name.png; false, with a line
// on stderr, when the file cannot be written.
bool SaveShot(QWidget &widget, const QString &outDir, const QString &name);
