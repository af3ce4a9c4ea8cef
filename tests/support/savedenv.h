#pragma once
#include <QByteArray>
#include <QtGlobal>

// An environment variable as it was at construction, set or not; restore() and the
// destructor put it back.
class SavedEnv
{
public:
    explicit SavedEnv(const char *name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~SavedEnv() { restore(); }
    SavedEnv(const SavedEnv &) = delete;
    SavedEnv &operator=(const SavedEnv &) = delete;

    void restore() const
    {
        if (m_wasSet)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *const m_name;
    const bool m_wasSet;
    const QByteArray m_value;
};
