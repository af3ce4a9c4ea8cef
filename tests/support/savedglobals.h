#pragma once
#include "common/areacode.h"
#include "common/globals.h"

// The process-wide values as they were at construction, put back at destruction, so that
// a test class leaves nothing behind for the next one in the same process.
class SavedGlobals
{
public:
    SavedGlobals() = default;
    ~SavedGlobals()
    {
        ExeDir = m_exeDir;
        IniFile = m_iniFile;
        AppClosing = m_appClosing;
        AreaCode = m_areaCode;
        LogInsteadOfSend = m_logInsteadOfSend;
        AreaCodeList = m_areaCodeList;
    }
    SavedGlobals(const SavedGlobals &) = delete;
    SavedGlobals &operator=(const SavedGlobals &) = delete;

private:
    const QString m_exeDir = ExeDir;
    TMemIniFile *const m_iniFile = IniFile;
    const bool m_appClosing = AppClosing;
    const QString m_areaCode = AreaCode;
    const bool m_logInsteadOfSend = LogInsteadOfSend;
    const QList<TAreaCodeRec> m_areaCodeList = AreaCodeList;
};
