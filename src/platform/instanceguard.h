#pragma once
#include "uniquefd.h"

// The single-instance guard. Every running instance holds a shared lock on one file
// in the runtime folder; the system drops it when the process ends, however it ends.
class InstanceGuard
{
public:
    // Normal start: false when another instance is running (the caller then ends at
    // once with exit code 0). Debug start: joins beside any running instance.
    // The guard is held while this object lives.
    bool acquire(bool debugMode);

    // No other instance holds the guard at this moment (also true without a usable guard).
    bool alone();

private:
    UniqueFd m_lock;
};
