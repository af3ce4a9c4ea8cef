/*
 * Picks Qt's platform plugin through QT_QPA_PLATFORM before the application exists, and tells
 * afterwards whether the offscreen one was taken.
 */
#include "displayplatform.h"

#include <QGuiApplication>

QByteArray PlatformToSet(bool headless, const QByteArray &configured, bool wayland)
{
    if (headless)
        return QByteArrayLiteral("offscreen");
    // A variable the user set is kept: the empty result tells ChoosePlatform not to write it.
    if (!configured.isEmpty())
        return {};
    return wayland ? QByteArrayLiteral("wayland;xcb;offscreen") : QByteArrayLiteral("xcb;offscreen");
}

void ChoosePlatform(bool headless)
{
    const QByteArray platform = PlatformToSet(headless, qgetenv("QT_QPA_PLATFORM"),
                                              !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

bool RunsOffscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}
