/*
 * Answers the prompter's calls from the scripted lists, taking the answers in order, and records
 * each text shown. When the script runs dry, the test is marked failed and a neutral answer is
 * returned.
 */
#include "scriptedprompter.h"

#include <QTest>

void ScriptedPrompter::ShowMessage(const QString &text)
{
    shown << text;
}

QMessageBox::StandardButton ScriptedPrompter::Warning(const QString &text, QMessageBox::StandardButtons)
{
    shown << text;
    if (answers.isEmpty()) {
        // qFail only records the failure and does not leave this function, so it still returns
        // NoButton. The reported location is this file, not the test's.
        QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + text), __FILE__, __LINE__);
        return QMessageBox::NoButton;
    }
    return answers.takeFirst();
}

std::optional<QString> ScriptedPrompter::InputText(const QString &title, const QString &prompt)
{
    // Title and prompt are recorded joined by '|' so a test can check both in one string.
    shown << title + QLatin1Char('|') + prompt;
    if (names.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted input box: ") + prompt), __FILE__, __LINE__);
        return std::nullopt;
    }
    return names.takeFirst();
}
