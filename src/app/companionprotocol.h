#pragma once
#include "shm/mmfilestringlist.h"

#include <QString>
#include <functional>
#include <memory>

// What the companion's messages act on in the rest of the program.
struct TCompanionTarget
{
    std::function<void(const QString &line)> AddInfo;  // one report line into the intake
    std::function<void()> ShowSettings;                 // show the settings window if hidden
    std::function<void()> CloseProgram;                 // close without asking
    std::function<void(quint32 wParam, quint32 lParam)> PopupCondition;
    std::function<void()> ClearAlreadySent;
};

// The main window's side of the companion messages: reading passes over the live and
// the test list, and the handlers of every message.
class TCompanionProtocol
{
public:
    explicit TCompanionProtocol(TCompanionTarget target);

    // Runs the handler of one message; unknown numbers are ignored.
    void Dispatch(quint32 message, qint32 wParam, qint32 lParam) noexcept;

    void ShowNow();
    void Received();
    void CloseNow();
    void SendAreaCode(qint32 wParam);
    void TestSend();
    void MMF_Init();
    void PopupCondition(quint32 wParam, quint32 lParam);

    // The simulation's test channel.
    void CreateTestMMT();
    void TestPushToMMF(const QString &text);
    void TestMMF_Clear();

    std::unique_ptr<TMMFileStringList> MMF_List;
    std::unique_ptr<TMMFileStringList> TestMMF_List;
    int MMF_Count = 0;
    int TestMMF_Count = 0;
    bool FProcessing = false;

private:
    // One reading pass over list from count on; FProcessing is reset whatever escapes.
    void ReadPass(TMMFileStringList *list, int &count);

    TCompanionTarget FTarget;
};
