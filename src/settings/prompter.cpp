/*
 * Implements the prompter with modal Qt dialogs over the widget given at construction. Every text
 * it shows first has its CR LF pairs reduced to LF.
 */
#include "prompter.h"

#include <QInputDialog>

namespace {

// Texts keep CR LF as written; a label breaks lines at LF alone.
QString shown(const QString &text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void TDialogPrompter::ShowMessage(const QString &text)
{
    // The box is built by hand so that it has no icon.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Rumbla"), shown(text), QMessageBox::Ok, FParent);
    box.exec();
}

QMessageBox::StandardButton TDialogPrompter::Warning(const QString &text,
                                                     QMessageBox::StandardButtons buttons)
{
    return QMessageBox::warning(FParent, QStringLiteral("警告"), shown(text), buttons);
}

std::optional<QString> TDialogPrompter::InputText(const QString &title, const QString &prompt)
{
    bool ok = false;
    // ok is false only on cancel; an accepted empty input still comes back as an empty string, not
    // as nothing.
    const QString text = QInputDialog::getText(FParent, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
