#pragma once
#include <QString>

class TRumblaProgram;

// Runs a made-up series from the simulation window with "ログに「送信」" ticked and saves
// simulation.png (the window during the series) and settings-log-after-series.png (the
// settings window's log page once every mail of the series is on it) into outDir.
// The program's settings need an account and checked recipients whose conditions pass a
// M5+ report.
bool SaveSimulationShots(TRumblaProgram &program, const QString &outDir);
