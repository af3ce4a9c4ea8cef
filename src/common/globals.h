#pragma once
#include <QList>
#include <QString>

class TMemIniFile;
struct TAreaCodeRec;

// Process-wide values shared by every window.
extern QString ExeDir;                    // folder of the logs and transcript, no trailing separator
extern QString SettingsDir;               // folder of Rumbla.ini; empty: ExeDir, as in a portable copy
extern TMemIniFile *IniFile;              // settings held in memory; owned by the main window
extern bool AppClosing;                   // the main window agreed to close: send nothing more
extern QString AreaCode;                  // user's area code, "341" until the companion sends one
extern bool LogInsteadOfSend;             // simulation switch: mails go to the log page
extern QList<TAreaCodeRec> AreaCodeList;  // built-in area-code table

// ExeDir + "/" + name
QString ExePath(const QString &name);
// SettingsDir (or ExeDir) + "/" + name
QString SettingsPath(const QString &name);
