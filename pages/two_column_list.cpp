#include "pages/two_column_list.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int kColumnSlack = 20;

}  // namespace

void gSetupTwoColumnList(QTableWidget* list, const char* nameHeading, const char* valueHeading, int rowPadding) {
  list->setColumnCount(2);
  list->setHorizontalHeaderLabels({QString::fromUtf8(nameHeading), QString::fromUtf8(valueHeading)});
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + rowPadding);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void gSplitTwoColumns(QTableWidget* list) {
  const int half = (list->width() - kColumnSlack) / 2;
  list->setColumnWidth(0, half);
  list->setColumnWidth(1, half);
}
