#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons stepping an integer position within a range, shown elsewhere as a
// half step. changingEx reports every requested position before it is taken, also one set by
// program and one outside the range; the position itself always stays within the range.
class TUpDown : public QWidget
{
    Q_OBJECT

public:
    explicit TUpDown(QWidget *parent = nullptr);

    int position() const { return FPosition; }
    void setPosition(int position);
    void setMinimum(int minimum);
    void setMaximum(int maximum);

    // The box that shows the position: while it has the focus, Up and Down step, and a half
    // step typed into it is taken when typing ends (Enter, or the focus leaves).
    void setBuddy(QLineEdit *buddy);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void changingEx(int newPosition);

private:
    void stepBy(int delta);

    QToolButton *FUp;
    QToolButton *FDown;
    int FMinimum = 0;
    int FMaximum = 100;
    int FPosition = 0;
};

// A threshold in half steps as shown beside its up-down: position ÷ 2 with one decimal.
QString HalfStepText(int position);

// The position a typed threshold stands for: the nearest half step, halves rounding up, within
// minimum to maximum; current when the text is no number.
int HalfStepPosition(const QString &text, int current, int minimum, int maximum);

// Widens box, where its font needs it, to show any half-step text whole.
void FitHalfStepBox(QLineEdit *box);
