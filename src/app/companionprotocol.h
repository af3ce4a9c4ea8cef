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
    std::function<void(const QString &code)> SetAreaCode;  // the user's area; empty: none
};

// The companion's messages: reading passes over the live and the test section, which it
// owns (the live one opened when it is built, its lines then counted as read), and the
// handlers of every message. A live section removed and made again is opened afresh and
// read from its first line. A failure in a handler leaves one line under its label and
// goes no further.
class TCompanionProtocol
{
public:
    explicit TCompanionProtocol(TCompanionTarget target);
    ~TCompanionProtocol();
    TCompanionProtocol(const TCompanionProtocol &) = delete;
    TCompanionProtocol &operator=(const TCompanionProtocol &) = delete;

    // Runs the handler of one message; unknown numbers are ignored.
    void Dispatch(quint32 message, qint32 wParam, qint32 lParam) noexcept;

    // The simulation's test channel.
    void CreateTestMMT();
    void TestPushToMMF(const QString &text);

    // A reading pass is running (a message handled inside it reads nothing).
    bool Processing() const { return FProcessing; }

private:
    void ShowNow();
    void Received();
    void CloseNow();
    void SendAreaCode(qint32 wParam);
    void TestSend();
    void MMF_Init();
    void PopupCondition(quint32 wParam, quint32 lParam);
    void TestMMF_Clear();

    // One reading pass over list from count on; a failure is logged under label.
    void ReadPass(const QString &label, TMMFileStringList *list, int &count);

    TCompanionTarget FTarget;
    std::unique_ptr<TMMFileStringList> MMF_List;
    std::unique_ptr<TMMFileStringList> TestMMF_List;
    int MMF_Count = 0;
    int TestMMF_Count = 0;
    bool FProcessing = false;
};
