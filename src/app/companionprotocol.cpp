#include "companionprotocol.h"

#include "common/globals.h"
#include "common/log.h"
#include "platform/companionmessages.h"

TCompanionProtocol::TCompanionProtocol(TCompanionTarget target)
    : FTarget(std::move(target))
{
}

void TCompanionProtocol::Dispatch(quint32 message, qint32 wParam, qint32 lParam) noexcept
{
    namespace M = CompanionMessage;
    // The handlers swallow their failures without a line; what they log, they log themselves.
    try {
        switch (message) {
        case M::ShowNow: return ShowNow();
        case M::Received: return Received();
        case M::CloseNow: return CloseNow();
        case M::SendAreaCode: return SendAreaCode(wParam);
        case M::TestSend: return TestSend();
        case M::MMF_Init: return MMF_Init();
        case M::PopupCondition:
            return PopupCondition(static_cast<quint32>(wParam), static_cast<quint32>(lParam));
        default: return;
        }
    } catch (...) {
    }
}

void TCompanionProtocol::ShowNow()
{
    AppendLogPage(QStringLiteral("Show"));
    FTarget.ShowSettings();
}

void TCompanionProtocol::Received()
{
    AppendLogPage(QStringLiteral("Received"));
    ReadPass(MMF_List.get(), MMF_Count);
}

void TCompanionProtocol::CloseNow()
{
    AppendLogPage(QStringLiteral("Close"));
    FTarget.CloseProgram();
}

void TCompanionProtocol::SendAreaCode(qint32 wParam)
{
    AreaCode = (wParam >= 0 && wParam <= 999) ? QString::number(wParam) : QString();
    AppendLogPage(QStringLiteral("AreaCode: ") + AreaCode);
}

void TCompanionProtocol::TestSend()
{
    ReadPass(TestMMF_List.get(), TestMMF_Count);
}

void TCompanionProtocol::MMF_Init()
{
    AppendLogPage(QStringLiteral("Init"));
    try {
        if (MMF_List)
            MMF_List->Init();
    } catch (...) {
    }
    MMF_Count = 0;
    FTarget.ClearAlreadySent();
}

void TCompanionProtocol::PopupCondition(quint32 wParam, quint32 lParam)
{
    AppendLogPage(QStringLiteral("Popup Conditions Received"));
    FTarget.PopupCondition(wParam, lParam);
}

void TCompanionProtocol::CreateTestMMT()
{
    if (!TestMMF_List)
        TestMMF_List = std::make_unique<TMMFileStringList>(true, true);
    else
        TestMMF_Clear();
    TestMMF_Count = 0;
}

void TCompanionProtocol::TestPushToMMF(const QString &text)
{
    if (TestMMF_List && TestMMF_List->Enabled())
        TestMMF_List->Add(text);
}

void TCompanionProtocol::TestMMF_Clear()
{
    if (TestMMF_List && TestMMF_List->Enabled()) {
        TestMMF_List->Clear();
        TestMMF_Count = 0;
    }
}

void TCompanionProtocol::ReadPass(TMMFileStringList *list, int &count)
{
    if (FProcessing)
        return;
    struct Guard {
        bool &flag;
        explicit Guard(bool &f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(FProcessing);
    try {
        if (!list || !list->Enabled())
            return;
        // One header read per entry, taken afresh each time: entries written meanwhile join the pass.
        for (TMMFileEntries entries = list->Entries(); entries.Count() > count; entries = list->Entries()) {
            const QString line = entries.GetString(count);
            ++count;
            if (!line.isEmpty())
                FTarget.AddInfo(line);
        }
    } catch (...) {
        // Each step logs its own failures; a pass never takes the program down.
    }
}
