#pragma once
#include <QString>
#include <stdexcept>

// A failure an operation raises to its caller; callers log failureText() under their own label.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &text) : std::runtime_error(text.toStdString()) {}
};

inline QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
