#pragma once
#include <QString>

// Posts one message to the running program's main window over the companion socket,
// as the companion does, without waiting for it to be handled (a window reaching
// itself uses CompanionListener::post; a sender that waits uses CompanionChannel).
// False when it could not be delivered; `error` then gets a one-line reason
// ("not running" when nobody listens on the socket).
bool PostCompanionMessage(quint32 message, qint32 wParam, qint32 lParam, QString *error = nullptr);
