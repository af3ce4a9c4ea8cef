#pragma once

class QListWidget;

// Makes list exactly rows rows high at its font, so that no row shows cut in half;
// all its rows are as high as one of sample text (with a check box when the list's items
// have one).
void ShowWholeRows(QListWidget *list, int rows, bool checkable = false);
