#include "pages/list_cells.h"

#include <QTableWidget>

void gSetListCell(QTableWidget* list, int row, int column, const QString& text) {
  QTableWidgetItem* cell = list->item(row, column);
  if (cell == nullptr) {
    list->setItem(row, column, new QTableWidgetItem(text));
    return;
  }
  if (cell->text() != text) cell->setText(text);
}
