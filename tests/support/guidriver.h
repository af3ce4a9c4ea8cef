#pragma once
#include <QObject>
#include <QString>

class QAbstractButton;
class QComboBox;
class QWidget;

// Drives the program's windows as a user does: by the widgets' object names, with mouse and
// keyboard events on the real widgets.
namespace Gui {

// Stops the test run, naming the child that is missing.
[[noreturn]] void missingChild(const char *name);

// The child of parent with this object name; a missing one ends the run with its name.
template <typename T>
T *find(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        missingChild(name);
    return found;
}

// Clicks a button: a check box or radio button on its indicator, any other at its centre.
void click(QAbstractButton *button);
// Clicks the tool bar button of window's action with this object name.
void clickAction(const QWidget &window, const char *action);
// Types text into a widget after focusing it: ASCII as key strokes, other text committed
// as an input method commits it.
void typeInto(QWidget *widget, const QString &text);
// Chooses an item of a drop-down list with the mouse, as the user does.
void choose(QComboBox *combo, int index);
// Shows the tab page of window with this object name; pages are never chosen by position,
// so that a page added later moves no test.
QWidget *choosePage(const QWidget &window, const char *page);

} // namespace Gui
