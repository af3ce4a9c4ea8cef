#pragma once
#include "settings/prompter.h"

#include <QList>
#include <QStringList>

// Answers the window's questions from a script and remembers every text it was shown.
class ScriptedPrompter : public TPrompter
{
public:
    QList<QMessageBox::StandardButton> answers;  // for Warning, in order
    QList<std::optional<QString>> names;         // for InputText, in order
    QStringList shown;                           // every message, warning and input prompt

    void ShowMessage(const QString &text) override { shown << text; }

    QMessageBox::StandardButton Warning(const QString &text, QMessageBox::StandardButtons) override
    {
        shown << text;
        return answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
    }

    std::optional<QString> InputText(const QString &title, const QString &prompt) override
    {
        shown << title + QLatin1Char('|') + prompt;
        return names.isEmpty() ? std::nullopt : names.takeFirst();
    }
};
