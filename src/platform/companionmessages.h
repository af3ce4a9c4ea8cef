#pragma once
#include <QtGlobal>

// The messages the companion (and the simulation window) post to the main window.
namespace CompanionMessage {

constexpr quint32 WM_USER = 1024;

constexpr quint32 ShowNow = WM_USER + 62;
constexpr quint32 Received = WM_USER + 63;
constexpr quint32 CloseNow = WM_USER + 64;
constexpr quint32 SendAreaCode = WM_USER + 65;
constexpr quint32 TestSend = WM_USER + 66;
constexpr quint32 MMF_Init = WM_USER + 67;
constexpr quint32 PopupCondition = WM_USER + 68;

constexpr bool isKnown(quint32 message)
{
    return message >= ShowNow && message <= PopupCondition;
}

} // namespace CompanionMessage
