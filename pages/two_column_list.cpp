/*
 * Prepares a two-column table and does the pixel arithmetic for its size. The width and height
 * functions read the headings and the row height back from the table, so gSetupTwoColumnList has
 * to run before them.
 */
#include "pages/two_column_list.h"

#include <algorithm>

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

namespace {

constexpr int kColumnSlack = 20;

}  // namespace

void gSetupTwoColumnList(QTableWidget* list, const char* nameHeading, const char* valueHeading, int rowPadding) {
  list->setColumnCount(2);
  list->setHorizontalHeaderLabels({QString::fromUtf8(nameHeading), QString::fromUtf8(valueHeading)});
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->verticalHeader()->hide();
  // The row height is taken from the font in force now; a font set later does not change it.
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + rowPadding);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void gSplitTwoColumns(QTableWidget* list) {
  // Integer halving drops an odd pixel: a width of 321 gives two columns of 150.
  const int half = (list->width() - kColumnSlack) / 2;
  list->setColumnWidth(0, half);
  list->setColumnWidth(1, half);
}

int gTwoColumnListWidth(const QTableWidget* list, const QStringList& texts) {
  // A cell draws its text between margins of the style's focus frame and one pixel more; the grid
  // takes a pixel of every column.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  int column = std::max(list->horizontalHeader()->sectionSizeHint(0), list->horizontalHeader()->sectionSizeHint(1));
  for (const QString& text : texts)
    column = std::max(column, list->fontMetrics().horizontalAdvance(text) + 2 * margin + 1);
  // Reverses gSplitTwoColumns: a widest column of 150 asks for 320, which splits into 150 and 150
  // again.
  return 2 * column + kColumnSlack;
}

int gTwoColumnListHeight(const QTableWidget* list, int lines) {
  return 2 * list->frameWidth() + list->horizontalHeader()->sizeHint().height() +
         lines * list->verticalHeader()->defaultSectionSize();
}
