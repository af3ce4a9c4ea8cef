#pragma once
#include <QString>

// The folder for the lock file and the companion socket: $XDG_RUNTIME_DIR when it
// is an absolute path, else /tmp/rumbla-<uid>, created with mode 0700 when missing.
// A folder that is not this user's alone is refused: one error-log line and an
// empty result.
QString RuntimeDir();
