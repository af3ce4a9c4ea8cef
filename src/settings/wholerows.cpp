#include "wholerows.h"

#include <QListWidget>
#include <QStyledItemDelegate>

namespace {

// Every row as high as the measured one, whatever script its text is in.
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    FixedRowDelegate(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), FRowHeight(rowHeight) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), FRowHeight);
    }

private:
    int FRowHeight;
};

} // namespace

void ShowWholeRows(QListWidget *list, int rows, bool checkable)
{
    // A list of the same font and style measures a row that has both scripts in it.
    QListWidget probe;
    probe.setFont(list->font());
    probe.setStyle(list->style());
    auto *item = new QListWidgetItem(QStringLiteral("受信 Ag@example.jp"), &probe);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    const int rowHeight = probe.sizeHintForRow(0);
    list->setItemDelegate(new FixedRowDelegate(rowHeight, list));
    list->setFixedHeight(rows * rowHeight + 2 * list->frameWidth());
}
