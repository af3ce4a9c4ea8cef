#pragma once
#include "settings/prompter.h"

#include <QList>
#include <QStringList>
#include <optional>

// Answers the window's questions from a script and remembers every text it was shown. A
// question the script has no answer for fails the running test.
class ScriptedPrompter : public TPrompter
{
public:
    QList<QMessageBox::StandardButton> answers;  // for Warning, in order
    QList<std::optional<QString>> names;         // for InputText, in order
    QStringList shown;                           // every message, warning and input prompt

    void ShowMessage(const QString &text) override;
    QMessageBox::StandardButton Warning(const QString &text, QMessageBox::StandardButtons) override;
    std::optional<QString> InputText(const QString &title, const QString &prompt) override;
};
