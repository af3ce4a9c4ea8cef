/*
 * Provides an up-down control: two auto-repeating arrow buttons step an integer position that
 * stays within a range. Helpers show that position as half steps with one decimal and read typed
 * text back. A buddy line edit is watched for the Up and Down keys, and when editing ends its text
 * goes through HalfStepPosition into setPosition. The control writes no text to the buddy itself;
 * whoever listens to changingEx updates it.
 */
#include "updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ButtonWidth = 17;

} // namespace

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), FUp(new QToolButton(this)), FDown(new QToolButton(this))
{
    FUp->setObjectName(QStringLiteral("UpButton"));
    FDown->setObjectName(QStringLiteral("DownButton"));
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *button : {FUp, FDown}) {
        // Without focus, a click on an arrow leaves the focus in the buddy box; auto-repeat keeps
        // stepping while a button is held.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        button->setFixedWidth(ButtonWidth);
        layout->addWidget(button);
    }
    connect(FUp, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(FDown, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// As tall as the edit box it stands beside.
QSize TUpDown::sizeHint() const
{
    return QSize(ButtonWidth, fontMetrics().height() + 8);
}

void TUpDown::setBuddy(QLineEdit *buddy)
{
    buddy->installEventFilter(this);
    // Taken even when it is the position already: the box then shows it again as a half step.
    connect(buddy, &QLineEdit::editingFinished, this,
            [this, buddy] { setPosition(HalfStepPosition(buddy->text(), FPosition, FMinimum, FMaximum)); });
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            // The key is consumed, so the box never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::setPosition(int position)
{
    // The raw request is emitted before clamping. With a maximum of 100, a request of 250 is
    // reported as 250 and the position becomes 100.
    emit changingEx(position);
    FPosition = qBound(FMinimum, position, FMaximum);
}

void TUpDown::setMinimum(int minimum)
{
    FMinimum = minimum;
    // Pulls the position up into the new range without emitting changingEx.
    FPosition = qMax(FPosition, minimum);
}

void TUpDown::setMaximum(int maximum)
{
    FMaximum = maximum;
    FPosition = qMin(FPosition, maximum);
}

void TUpDown::stepBy(int delta)
{
    const int next = FPosition + delta;
    // A step that would leave the range does nothing, not even emit changingEx.
    if (next >= FMinimum && next <= FMaximum)
        setPosition(next);
}

QString HalfStepText(int position)
{
    // Position 5 shows as "2.5", and -3 as "-1.5".
    return QString::number(position / 2.0, 'f', 1);
}

int HalfStepPosition(const QString &text, int current, int minimum, int maximum)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Text that is blank or not a number keeps the current position; a NaN would pass through
    // clamp unchanged, so it is turned away here.
    if (!ok || std::isnan(value))
        return current;
    // The value is doubled into steps, clamped, then rounded half up. "1.25" gives 2.5, floor(3.0)
    // = 3; "-0.75" gives -1.5, floor(-1.0) = -1.
    return int(std::floor(std::clamp(value * 2, double(minimum), double(maximum)) + 0.5));
}

void FitHalfStepBox(QLineEdit *box)
{
    // Text, the box's inner margins and its frame on both sides; "-10.0" is the widest text.
    const int needed = box->fontMetrics().horizontalAdvance(QStringLiteral("-10.0")) + 12;
    // The maximum is raised first, so the minimum set next always comes out as needed.
    box->setMaximumWidth(qMax(box->maximumWidth(), needed));
    box->setMinimumWidth(qMin(needed, box->maximumWidth()));
}
