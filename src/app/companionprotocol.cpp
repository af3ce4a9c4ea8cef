/*
 * Turns the companion's numbered messages into calls on the rest of the program through a
 * TCompanionTarget, each handler running under its own log label. Report lines are read in passes
 * over two string lists: the live one, opened here, and a test one that the simulation makes on
 * demand. Each list keeps its own count of entries already read. FProcessing is set for the length
 * of a pass, so a message handled inside a pass reads nothing. Received reopens a live list that
 * was replaced and resets its count, and MMF_Init resets it too.
 */
#include "companionprotocol.h"

#include "common/guarded.h"
#include "common/loglabels.h"
#include "common/log.h"
#include "platform/companionmessages.h"

TCompanionProtocol::TCompanionProtocol(TCompanionTarget target)
    : FTarget(std::move(target)), MMF_List(std::make_unique<TMMFileStringList>(false, false))
{
    // No feeder stores lines while no relay runs: those already there were read by an
    // earlier run, and mailing them again would repeat its warnings.
    MMF_Count = MMF_List->Count();
}

TCompanionProtocol::~TCompanionProtocol() = default;

void TCompanionProtocol::Dispatch(quint32 message, qint32 wParam, qint32 lParam) noexcept
{
    namespace M = CompanionMessage;
    switch (message) {
    case M::ShowNow: return Guarded(LogLabel::MainShowNow, [this] { ShowNow(); });
    case M::Received: return Guarded(LogLabel::MainReceived, [this] { Received(); });
    case M::CloseNow: return Guarded(LogLabel::MainCloseNow, [this] { CloseNow(); });
    case M::SendAreaCode: return Guarded(LogLabel::MainSendAreaCode, [this, wParam] { SendAreaCode(wParam); });
    case M::TestSend: return Guarded(LogLabel::MainTestSend, [this] { TestSend(); });
    case M::MMF_Init: return Guarded(LogLabel::MainMMF_Init, [this] { MMF_Init(); });
    case M::PopupCondition:
        return Guarded(LogLabel::MainPopupCondition, [this, wParam, lParam] {
            // The signed message words are reinterpreted as unsigned, so a wParam of -1 reaches
            // the target as 4294967295.
            PopupCondition(static_cast<quint32>(wParam), static_cast<quint32>(lParam));
        });
    default: return;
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
    // The replaced check is skipped while a pass runs, so the list that pass is reading is not
    // reopened under it.
    if (!FProcessing && MMF_List->Replaced()) {
        MMF_List->Reopen();
        // Zero makes the remade section's pass begin at its first entry rather than at the old
        // count.
        MMF_Count = 0;
        LogInfo(LogLabel::MainReceived, QStringLiteral("The live section was made again: reading it from its first line"));
    }
    ReadPass(LogLabel::MainReceived, MMF_List.get(), MMF_Count);
}

void TCompanionProtocol::CloseNow()
{
    AppendLogPage(QStringLiteral("Close"));
    FTarget.CloseProgram();
}

void TCompanionProtocol::SendAreaCode(qint32 wParam)
{
    // Only 0 to 999 become text, with no padding: 7 gives "7", while 1000 or -1 give an empty
    // code, which the target takes as no area.
    const QString code = (wParam >= 0 && wParam <= 999) ? QString::number(wParam) : QString();
    AppendLogPage(QStringLiteral("AreaCode: ") + code);
    FTarget.SetAreaCode(code);
}

void TCompanionProtocol::TestSend()
{
    // Before CreateTestMMT the test list is null, and ReadPass then returns without reading.
    ReadPass(LogLabel::MainTestSend, TestMMF_List.get(), TestMMF_Count);
}

void TCompanionProtocol::MMF_Init()
{
    AppendLogPage(QStringLiteral("Init"));
    // Reading starts over at entry 0 even when the header could not be reset.
    Guarded(LogLabel::MainMMF_Init, [this] { MMF_List->Init(); });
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
    // The first call builds the test list; later calls clear the existing one instead of building
    // another.
    if (!TestMMF_List)
        TestMMF_List = std::make_unique<TMMFileStringList>(true, true);
    else
        TestMMF_Clear();
    // The count is zeroed even when a disabled list was left uncleared.
    TestMMF_Count = 0;
}

void TCompanionProtocol::TestPushToMMF(const QString &text)
{
    // Without a list, or with a disabled one, the text is dropped.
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

void TCompanionProtocol::ReadPass(const QString &passLabel, TMMFileStringList *list, int &count)
{
    // A pass started inside another pass, or on a missing or disabled list, reads nothing and
    // leaves count as it was.
    if (FProcessing || !list || !list->Enabled())
        return;
    // The flag is cleared in the destructor, so FProcessing drops on every way out of the pass.
    struct Flag {
        bool &flag;
        explicit Flag(bool &f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
    } processing(FProcessing);
    // A failed entry ends the pass; the entries after it are read by the next one.
    Guarded(passLabel, [&] {
        // One header read per entry, taken afresh each time: entries written meanwhile join the pass.
        for (TMMFileEntries entries = list->Entries(); entries.Count() > count; entries = list->Entries()) {
            const QString line = entries.GetString(count);
            // Count is advanced before the line is handed on, so a line whose AddInfo fails is not
            // read again. For example, with count 3 and five entries, entries 3 and 4 are read and
            // count ends at 5.
            ++count;
            // Empty entries still count as read but reach no one.
            if (!line.isEmpty())
                FTarget.AddInfo(line);
        }
    });
}
