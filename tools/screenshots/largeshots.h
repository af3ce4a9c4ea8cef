#pragma once
#include <QString>

// At a 15-pt font: the settings window on its log page with the simulation window opened
// beside it, as one picture of that part of the screen, outDir/simulation-15pt.png.
// Builds a program of its own; the settings file is the one the other pictures used.
bool SaveLargeFontShot(const QString &outDir);
