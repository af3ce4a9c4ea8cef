/*
 * Holds the folders the program uses and joins a file name onto either of them with a slash.
 */
#include "globals.h"

QString ExeDir;
QString SettingsDir;
bool SettingsPerUser = false;

QString ExePath(const QString &name)
{
    return ExeDir + QLatin1Char('/') + name;
}

QString SettingsPath(const QString &name)
{
    return (SettingsDir.isEmpty() ? ExeDir : SettingsDir) + QLatin1Char('/') + name;
}
