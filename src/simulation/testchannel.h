#pragma once
#include <QString>
#include <functional>

// What the simulation window uses of the program: the test section, the reading of it, and
// the sender's switch to the log page.
struct TTestChannel
{
    std::function<void()> CreateTestMMT;                      // fresh, empty test section
    std::function<void(const QString &text)> TestPushToMMF;  // append one line to it
    std::function<void()> TestSend;                           // read the new lines; the window posts it
    std::function<void()> ClearAlreadySent;                   // send conditions apply afresh
    std::function<void(bool on)> SetLogInsteadOfSend;         // mails go to the log page
};
