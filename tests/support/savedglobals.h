#pragma once
#include "common/globals.h"

// The process configuration as it was at construction, put back at destruction, so that
// a test class leaves nothing behind for the next one in the same process.
class SavedGlobals
{
public:
    SavedGlobals() = default;
    ~SavedGlobals()
    {
        ExeDir = m_exeDir;
        SettingsDir = m_settingsDir;
    }
    SavedGlobals(const SavedGlobals &) = delete;
    SavedGlobals &operator=(const SavedGlobals &) = delete;

private:
    const QString m_exeDir = ExeDir;
    const QString m_settingsDir = SettingsDir;
};
