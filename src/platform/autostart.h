#pragma once
#include <QString>

// Start at login through the desktop's XDG autostart folder: the switch is on exactly
// when our entry exists there.
QString AutoStartEntryPath();  // $XDG_CONFIG_HOME (else ~/.config) /autostart/org.rumbla.relay.desktop
bool AutoStartEnabled();

// The entry that starts executable (an absolute path) at login, with --autostart.
QString AutoStartEntryText(const QString &executable);
// executable as one argument of a desktop entry's Exec key.
QString DesktopExecArgument(const QString &executable);

// Writes the entry for executable or removes it; throws Failure when that fails.
void SetAutoStart(bool enabled, const QString &executable);
// Switches start at login for the running executable; a failure is logged under where.
// Returns whether the entry exists afterwards.
bool SwitchAutoStart(bool enabled, const QString &where);
