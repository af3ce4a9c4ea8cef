#pragma once
#include <QString>
#include <functional>

// What the simulation window uses of the main window: its test section and the reading of it.
struct TTestChannel
{
    std::function<void()> CreateTestMMT;                      // fresh, empty test section
    std::function<void(const QString &text)> TestPushToMMF;  // append one line to it
    std::function<void()> TestSend;                           // read the new lines; the window posts it
    std::function<void()> ClearAlreadySent;                   // send conditions apply afresh
};
