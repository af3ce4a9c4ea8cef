#pragma once

class QListWidget;

// Editing of a chosen item list beside its palette; shared by the subject and body lists
// (and the recipient list for removal). "Selected" means an item the user has selected.

// The row of the selected item; -1 when none.
int SelectedRow(const QListWidget *list);

// Appends a copy of the palette's selected item and selects it; raises Failure when the
// palette has no selection.
void AddSelectedItem(const QListWidget *palette, QListWidget *chosen);

// Deletes the selected item, if any; then selects the first item of a non-empty list.
void RemoveSelectedItem(QListWidget *chosen);

// Swaps the selected item with its neighbour above or below; it stays selected.
void MoveSelectedItemUp(QListWidget *chosen);
void MoveSelectedItemDown(QListWidget *chosen);

// Deletes the selected item, if any, and nothing else.
void DeleteSelectedItem(QListWidget *list);
