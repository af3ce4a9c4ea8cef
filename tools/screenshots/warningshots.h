#pragma once
#include <QString>

class TRumblaProgram;

// The warning state: the tray icon's tooltip, and the settings window's title where no tray
// shows it, drawn with its title bar. False, with a line on stderr, when a file cannot be
// written.
bool SaveWarningShots(TRumblaProgram &program, const QString &outDir);
