#pragma once
#include "common/failure.h"

#include <QString>

#include <exception>

// One line on standard error, prefixed with the program's name.
void Tell(const QString &message);

// Runs a step that Qt calls back into; a failure is told, never passed on to Qt.
template <typename Step>
void Contained(const QString &where, Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        Tell(where + QStringLiteral(": ") + failureText(e));
    }
}
