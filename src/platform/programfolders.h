#pragma once
#include <QString>

// Where the program keeps its files: the settings file in settingsDir, the logs and the
// SMTP transcript in stateDir.
struct ProgramFolders
{
    QString settingsDir;
    QString stateDir;
    bool perUser = false;  // the user's own folders, not the executable's
};

// What the choice depends on, gathered from the machine by SetProgramFolders().
struct FolderFacts
{
    QString exeDir;          // folder of the running executable
    bool installed;          // it is the bin folder of an installed tree (share/metainfo beside it)
    bool exeDirWritable;     // the user may create files in it
    bool exeDirHoldsIni;     // it already holds Rumbla.ini
    QString home;            // $HOME
    QString xdgConfigHome;   // $XDG_CONFIG_HOME, as set (may be empty or relative)
    QString xdgStateHome;    // $XDG_STATE_HOME, as set
};

// A writable executable folder, or one that already holds Rumbla.ini, is a portable copy and
// keeps everything, unless it is part of an installed tree (where root, or a user who installed
// into ~/.local, could write it); an installed program uses $XDG_CONFIG_HOME/Rumbla and $XDG_STATE_HOME/Rumbla
// (~/.config and ~/.local/state when unset or not absolute).
ProgramFolders ChooseProgramFolders(const FolderFacts &facts);

// Chooses the folders for the executable folder exeDir, creates them (mode 0700) when missing
// and sets ExeDir (state) and SettingsDir from them.
void SetProgramFolders(const QString &exeDir);
