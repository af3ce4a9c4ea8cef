/*
 * Logs a failure to the error log, falls back to standard error, then to one fixed line, and
 * catches whatever each step throws.
 */
#include "common/guarded.h"
#include "common/log.h"

#include <cstdio>

void LogFailure(const QString &label, const QString &text) noexcept
{
    try {
        LogError(label, text);
        return;
    } catch (const std::exception &e) {
        try {
            const QByteArray line = (label + QLatin1Char(':') + text + QStringLiteral(" (log not written: ")
                                     + failureText(e) + QLatin1Char(')'))
                                        .toLocal8Bit();
            std::fprintf(stderr, "%s\n", line.constData());
            return;
        } catch (...) {
        }
    } catch (...) {
    }
    // Reached when LogError threw something other than std::exception, or when building or
    // printing the fallback line threw.
    std::fputs("Rumbla: a failure could not be logged\n", stderr);
}
