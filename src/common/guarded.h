#pragma once
#include "common/failure.h"
#include "common/log.h"

#include <exception>

// Runs step; a failure is logged under label and the step goes no further.
template <typename Step>
void Guarded(const QString &label, Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        LogError(label, failureText(e));
    }
}
