/*
 * Helpers that find children of a window by object name and drive them with real mouse, keyboard
 * and input method events. A missing widget or an impossible step ends the whole run with qFatal,
 * not just the current test. Each helper waits or searches only as far as it needs: choose waits
 * for the popup to be exposed before clicking, and choosePage walks up to the owning tab widget.
 */
#include "guidriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace Gui {

void missingChild(const char *name)
{
    // qFatal aborts the process, which keeps the [[noreturn]] promise of the declaration.
    qFatal("no child %s", name);
}

void click(QAbstractButton *button)
{
    // The indicator sits at the left end; the label beside it may not take clicks.
    const bool indicator = button->inherits("QCheckBox") || button->inherits("QRadioButton");
    // For a check box 20 pixels high, the click lands at (8, 10); any other button is clicked at
    // the middle of its rect.
    const QPoint at = indicator ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

void clickAction(const QWidget &window, const char *action)
{
    QAction *item = find<QAction>(window, action);
    // Searches every tool bar of the window and clicks the first widget that shows the action.
    for (QToolBar *bar : window.findChildren<QToolBar *>()) {
        if (QWidget *button = bar->widgetForAction(item)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    qFatal("no tool bar button for %s", action);
}

void typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (const QChar c : text) {
        // Characters below 0x80 are sent as key clicks. Each other character is committed on its
        // own by a separate input method event, as an input method would commit text that cannot
        // be typed.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QCoreApplication::sendEvent(widget, &commit);
        }
    }
}

void choose(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // The popup must be exposed before its item rectangles mean anything on screen.
    if (!QTest::qWaitForWindowExposed(view->window()))
        qFatal("the drop-down list of %s did not open", qPrintable(combo->objectName()));
    // A long list opens at its current item: scroll to the wanted one, as the user does.
    const QModelIndex wanted = view->model()->index(index, 0);
    view->scrollTo(wanted);
    const QRect item = view->visualRect(wanted);
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
}

QWidget *choosePage(const QWidget &window, const char *page)
{
    auto *shown = find<QWidget>(window, page);
    QWidget *parent = shown->parentWidget();
    // A page's direct parent is the tab widget's internal stack, not the tab widget, so the loop
    // climbs until it meets a QTabWidget.
    while (parent && !qobject_cast<QTabWidget *>(parent))
        parent = parent->parentWidget();
    auto *tabs = qobject_cast<QTabWidget *>(parent);
    // indexOf rejects a widget that lies somewhere inside a tab widget but is not one of its
    // pages.
    if (!tabs || tabs->indexOf(shown) < 0)
        qFatal("%s is no tab page", page);
    tabs->setCurrentWidget(shown);
    return shown;
}

} // namespace Gui
