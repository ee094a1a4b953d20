#pragma once

// Cells of the pages' lists that follow the engine's values: a cell is set only when its text
// changes, so a poll that brings the same values neither sets nor repaints the list.

#include <QString>

class QTableWidget;

// Makes the cell when it has none yet.
void gSetListCell(QTableWidget* list, int row, int column, const QString& text);
