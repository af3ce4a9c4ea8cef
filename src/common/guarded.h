#pragma once
#include "common/failure.h"

#include <QString>
#include <exception>

// Logs a failure under label in the error log. When the log itself cannot be written (a full
// disk, a folder that is not writable, no descriptors left) the line goes to standard error.
// Never throws: it is the last thing that runs where Qt or a destructor called our code.
void LogFailure(const QString &label, const QString &text) noexcept;

// Runs step; a failure is logged under label and the step goes no further. Nothing escapes,
// so it serves every place where Qt calls our code, every destructor and main().
template <typename Step>
void Guarded(const QString &label, Step &&step) noexcept
{
    try {
        step();
    } catch (const std::exception &e) {
        LogFailure(label, failureText(e));
    } catch (...) {
        LogFailure(label, QStringLiteral("unknown failure"));
    }
}

// Guarded for a step that yields a value: its result, or fallback once the failure is logged.
template <typename T, typename Step>
T GuardedValue(const QString &label, T fallback, Step &&step) noexcept
{
    Guarded(label, [&] { fallback = step(); });
    return fallback;
}

// A slot for connect() that runs member on object under Guarded: the boundary where Qt
// calls our code. The signal's arguments are passed on.
template <typename Object, typename... Args>
auto GuardedSlot(const QString &label, Object *object, void (Object::*member)(Args...))
{
    return [label, object, member](Args... args) { Guarded(label, [&] { (object->*member)(args...); }); };
}
