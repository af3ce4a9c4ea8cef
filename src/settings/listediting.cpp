/*
 * Edits QListWidget lists by their selected row: copies a palette item to the end of a chosen
 * list, deletes an item, or moves one a step. Every helper finds the row with SelectedRow, which
 * takes the first selected item and gives -1 when none is selected.
 */
#include "listediting.h"
#include "common/failure.h"

#include <QListWidget>

namespace {

void moveSelectedItem(QListWidget *chosen, int step)
{
    const int row = SelectedRow(chosen);
    const int target = row + step;
    // Moves past either end are ignored: the top row moving up gives target -1, and the bottom row
    // moving down gives count.
    if (row < 0 || target < 0 || target >= chosen->count())
        return;
    // The same item object is taken out and put back in, then selected at its new row.
    QListWidgetItem *item = chosen->takeItem(row);
    chosen->insertItem(target, item);
    chosen->setCurrentRow(target);
}

} // namespace

int SelectedRow(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void AddSelectedItem(const QListWidget *palette, QListWidget *chosen)
{
    const int row = SelectedRow(palette);
    if (row < 0)
        throw Failure(QStringLiteral("List index out of bounds (-1)"));
    // Only the text is copied; the palette keeps its item.
    chosen->addItem(palette->item(row)->text());
    chosen->setCurrentRow(chosen->count() - 1);
}

void RemoveSelectedItem(QListWidget *chosen)
{
    DeleteSelectedItem(chosen);
    // After a delete the selection goes back to the first row, not to the deleted row's neighbour.
    if (chosen->count() > 0)
        chosen->setCurrentRow(0);
}

void MoveSelectedItemUp(QListWidget *chosen)
{
    moveSelectedItem(chosen, -1);
}

void MoveSelectedItemDown(QListWidget *chosen)
{
    moveSelectedItem(chosen, 1);
}

void DeleteSelectedItem(QListWidget *list)
{
    const int row = SelectedRow(list);
    if (row >= 0)
        delete list->takeItem(row);
}
