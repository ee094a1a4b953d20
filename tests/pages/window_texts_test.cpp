// The main window with its real pages at its least size, in the font of the platform the tests run
// on: every text the toolbar, the section tree, the status row and the page lists show fits its
// control whole (nothing elided, no line under a scroll bar), and no two controls overlap.

#include <QAbstractItemView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "connected_main.h"
#include "pages/dlg_current.h"
#include "pages/dlg_device_info.h"

namespace {

using namespace ids;

class WindowTextsTest : public ConnectedMainTest {
 protected:
  // The window as small as it lets itself be made.
  CTestMain& OpenAtLeastSize() {
    CTestMain& dlg = Open();
    dlg.resize(1, 1);
    QApplication::processEvents();
    return dlg;
  }

  QTreeWidgetItem* Section(const char* text) {
    for (QTreeWidgetItemIterator it(m_pDlg->m_Tree); *it != nullptr; ++it)
      if ((*it)->text(0) == QString::fromUtf8(text)) return *it;
    ADD_FAILURE() << "no section " << text;
    return nullptr;
  }

  // The page of a section as the user reaches it: a click on its tree item.
  void Select(const char* text) {
    if (QTreeWidgetItem* item = Section(text)) m_pDlg->m_Tree->setCurrentItem(item);
    QApplication::processEvents();
  }

  template <class T>
  T* Control(int id) {
    return m_pDlg->findChild<T*>(gIdName(id));
  }

  // Every visible button of the bar shows its text and image whole.
  void ExpectToolBarFits(const char* when) {
    for (QAction* action : m_pDlg->ToolBar()->actions()) {
      auto* button = qobject_cast<QToolButton*>(m_pDlg->ToolBar()->widgetForAction(action));
      if (button == nullptr || !button->isVisible()) continue;
      EXPECT_LE(button->sizeHint().width(), button->width()) << when << ": " << button->text().toStdString();
      EXPECT_LE(button->sizeHint().height(), button->height()) << when << ": " << button->text().toStdString();
    }
  }

  // Every line shows whole: no scroll bar, each cell's text within its column, the columns within
  // the list.
  void ExpectListFits(QTableWidget* list, const char* section) {
    ASSERT_GT(list->rowCount(), 0) << section;
    EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << section;
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << section;
    const QRect last = list->visualRect(list->model()->index(list->rowCount() - 1, 1));
    EXPECT_LE(last.bottom(), list->viewport()->height() - 1) << section << ": the last line is cut";
    const QAbstractItemView& view = *list;
    for (int column = 0; column < 2; ++column)
      EXPECT_LE(view.sizeHintForColumn(column), list->columnWidth(column)) << section << " column " << column;
    EXPECT_LE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width()) << section;
  }
};

}  // namespace

TEST_F(WindowTextsTest, ToolBarTreeAndStatusRowFitTheirTexts) {
  CTestMain& dlg = OpenAtLeastSize();
  EXPECT_EQ(dlg.size(), dlg.minimumSize());
  ExpectToolBarFits("disconnected");
  const QAbstractItemView& tree = *dlg.m_Tree;
  EXPECT_LE(tree.sizeHintForColumn(0), dlg.m_Tree->viewport()->width()) << "a section text is cut";
  for (QTreeWidgetItemIterator it(dlg.m_Tree); *it != nullptr; ++it) {
    const QRect shown = dlg.m_Tree->visualItemRect(*it);
    EXPECT_TRUE(dlg.m_Tree->viewport()->rect().contains(shown)) << (*it)->text(0).toStdString();
  }

  Connect();
  Select("Текущие");  // the readings page shows its reset button too
  ASSERT_TRUE(gWaitFor([&] { return dlg.Command(ID_CONNECT)->text().startsWith(QString::fromUtf8(kDisconnectText)); }));
  ExpectToolBarFits("connected");
  for (int id : {IDC_PROCESS_TEXT, IDC_LINK_TEXT}) {
    auto* text = Control<QLabel>(id);
    EXPECT_FALSE(text->text().isEmpty()) << id;
    EXPECT_LE(text->sizeHint().width(), text->width()) << text->text().toStdString();
  }
  gSaveScreenshot(&dlg, "least_size_connected");
}

// The managed controls of the window stand apart at its least size: the tree beside the page's
// frame, the status row's pieces beside each other, the device label above them all.
TEST_F(WindowTextsTest, NothingOverlapsAtTheLeastSize) {
  OpenAtLeastSize();
  const int ids[] = {IDC_DEVICE_LABEL,      IDC_SECTION_TREE, IDC_SPLITTER,         IDC_PAGE_FRAME,
                     IDC_LINE_ABOVE_STATUS, IDC_PROCESS_TEXT, IDC_LINK_TEXT,        IDC_ERROR_FRAME,
                     IDC_DEVICE_LAMPS_FRAME, IDC_COUNTER_LAMPS_FRAME, IDC_LINE_BELOW_STATUS};
  for (int a : ids) {
    const QRect ra = Control<QWidget>(a)->geometry();
    EXPECT_TRUE(m_pDlg->rect().contains(ra)) << a;
    for (int b : ids) {
      if (a >= b) continue;
      EXPECT_FALSE(ra.intersects(Control<QWidget>(b)->geometry())) << a << " and " << b;
    }
  }
  // The page in the frame gets at least its own least size.
  for (PageKind kind : {PageKind::DeviceInfo, PageKind::Current}) {
    CPageProperties* page = m_pDlg->Page(kind);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Control<QWidget>(IDC_PAGE_FRAME)->size().expandedTo(page->minimumSizeHint()) ==
                Control<QWidget>(IDC_PAGE_FRAME)->size());
  }
}

// Each section's list with the meter's values, the longest value names among them.
TEST_F(WindowTextsTest, EveryLineOfEverySectionShowsWhole) {
  m_Sim.SetRegister(500, 0x20);  // "Измер.прям.потока (прям.сигнал)"
  m_Sim.SetRegister(510, 0x60);  // "Реверсный режим (прям.сигнал)"
  m_Sim.SetAccessLevel(7);       // "пароль, ключ, кнопка"
  CTestMain& dlg = OpenAtLeastSize();
  Connect();
  struct {
    const char* section;
    PageKind kind;
    const char* screenshot;
  } rows[] = {{"Параметры", PageKind::DeviceInfo, "least_size_parameters"},
              {"Конфигурирование", PageKind::DeviceInfo, "least_size_configuring"},
              {"Текущие", PageKind::Current, "least_size_readings"}};
  for (const auto& r : rows) {
    Select(r.section);
    CPageProperties* page = dlg.Page(r.kind);
    QTableWidget* list = r.kind == PageKind::Current ? qobject_cast<CDlgCurrent*>(page)->List()
                                                     : qobject_cast<CDlgDeviceInfo*>(page)->List();
    ExpectListFits(list, r.section);
    gSaveScreenshot(&dlg, r.screenshot);
  }
  // Enlarged, the readings list still shows its last line, "Код ошибки".
  dlg.resize(dlg.width() + 300, dlg.height() + 200);
  QApplication::processEvents();
  ExpectListFits(qobject_cast<CDlgCurrent*>(dlg.Page(PageKind::Current))->List(), "Текущие, enlarged");
}
