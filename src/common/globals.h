#pragma once
#include <QString>

// Process configuration: where the program keeps its files.
extern QString ExeDir;       // folder of the logs and transcript, no trailing separator
extern QString SettingsDir;  // folder of Rumbla.ini; empty: ExeDir, as in a portable copy
extern bool SettingsPerUser; // Rumbla.ini lives in the user's own folder (an installed program)

// ExeDir + "/" + name
QString ExePath(const QString &name);
// SettingsDir (or ExeDir) + "/" + name
QString SettingsPath(const QString &name);
