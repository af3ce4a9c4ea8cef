#pragma once
#include <QByteArray>

// Qt's platform plugin, chosen before the application object exists.

// The value QT_QPA_PLATFORM is to get, or nothing to leave it as configured. A headless
// start takes the offscreen platform whatever is configured; an unset variable gets the
// desktop's platforms with offscreen last, which Qt falls back to when no display opens.
QByteArray PlatformToSet(bool headless, const QByteArray &configured, bool wayland);

// Sets QT_QPA_PLATFORM from the environment as PlatformToSet() says.
void ChoosePlatform(bool headless);

// The application runs on the offscreen platform.
bool RunsOffscreen();
