#pragma once
#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

// The few questions the settings window asks the user. The window owns one; tests give it
// one that answers from a script instead of opening a dialog.
class TPrompter
{
public:
    virtual ~TPrompter() = default;

    // A plain message box with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // A warning box; answers the button chosen.
    virtual QMessageBox::StandardButton Warning(const QString &text,
                                                QMessageBox::StandardButtons buttons) = 0;
    // An input box starting empty; nothing when cancelled.
    virtual std::optional<QString> InputText(const QString &title, const QString &prompt) = 0;
};

// Asks through modal dialogs over parent.
class TDialogPrompter : public TPrompter
{
public:
    explicit TDialogPrompter(QWidget *parent) : FParent(parent) {}

    void ShowMessage(const QString &text) override;
    QMessageBox::StandardButton Warning(const QString &text,
                                        QMessageBox::StandardButtons buttons) override;
    std::optional<QString> InputText(const QString &title, const QString &prompt) override;

private:
    QWidget *FParent;
};
