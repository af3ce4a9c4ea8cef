#include "globals.h"
#include "areacode.h"

QString ExeDir;
QString SettingsDir;
TMemIniFile *IniFile = nullptr;
bool AppClosing = false;
QString AreaCode = QStringLiteral("341");
bool LogInsteadOfSend = false;
QList<TAreaCodeRec> AreaCodeList;

QString ExePath(const QString &name)
{
    return ExeDir + QLatin1Char('/') + name;
}

QString SettingsPath(const QString &name)
{
    return (SettingsDir.isEmpty() ? ExeDir : SettingsDir) + QLatin1Char('/') + name;
}
