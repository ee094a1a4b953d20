/*
 * Lets the user tick which events are shown, working on a list of filter items and handing back
 * the edited copy. The constructor creates the boxes hidden, then OnInitDialog deals the items out
 * to them in list order and notes in m_nKindItem and m_nRegisterItem which item each box stands
 * for. OnAll and OnOK walk just the boxes in use. OnOK copies the ticks into m_Items through those
 * index arrays before it accepts, so after a cancel Items() still holds what was passed in.
 */
#include "pages/dlg_event_filter.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

constexpr int kColumns = 3;
constexpr int kRegisterRows = 20;

QFrame* horizontalLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

CDlgEventFilter::CDlgEventFilter(const std::vector<EventFilterItem>& items, QWidget* parent)
    : QDialog(parent), m_Items(items) {
  setObjectName(gIdName(IDD_EVENT_FILTER));
  setWindowTitle(QString::fromUtf8("Фильтр событий"));
  CreateControls();
  OnInitDialog();
}

void CDlgEventFilter::CreateControls() {
  auto* top = new QVBoxLayout(this);
  auto* kinds = new QGridLayout;
  for (int i = 0; i < kKindBoxes; ++i) {
    auto* box = new QCheckBox(this);
    box->setObjectName(gIdName(IDC_FILTER_KIND_FIRST + i));
    box->hide();
    // The kinds fill the grid row by row: box 4 lands in row 1, column 1. The registers below fill
    // it column by column: box 25 lands in row 5, column 1.
    kinds->addWidget(box, i / kColumns, i % kColumns);
    m_pKindBoxes[static_cast<size_t>(i)] = box;
  }
  top->addLayout(kinds);
  top->addWidget(horizontalLine(this));
  auto* registers = new QGridLayout;
  for (int i = 0; i < kRegisterBoxes; ++i) {
    auto* box = new QCheckBox(this);
    box->setObjectName(gIdName(IDC_FILTER_REGISTER_FIRST + i));
    box->hide();
    registers->addWidget(box, i % kRegisterRows, i / kRegisterRows);
    m_pRegisterBoxes[static_cast<size_t>(i)] = box;
  }
  for (int c = 0; c < kColumns; ++c) registers->setColumnMinimumWidth(c, 120);
  top->addLayout(registers);
  top->addWidget(horizontalLine(this));
  auto* bottom = new QHBoxLayout;
  m_pAll = new QCheckBox(QString::fromUtf8("Все"), this);
  m_pAll->setObjectName(gIdName(IDC_FILTER_ALL));
  bottom->addWidget(m_pAll);
  bottom->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(gIdName(ids::IDOK_BUTTON));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
  cancel->setObjectName(gIdName(ids::IDCANCEL_BUTTON));
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  top->addLayout(bottom);
  // clicked comes from the user and not from setChecked(), so changing this box in code would not
  // run OnAll.
  connect(m_pAll, &QCheckBox::clicked, this, [this] { OnAll(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgEventFilter::ShowItem(QCheckBox* box, const EventFilterItem& item) {
  box->setText(QString::fromStdString(gEventFilterItemText(item)));
  box->setEnabled(true);
  box->setChecked(item.m_Enabled != 0);
}

BOOL CDlgEventFilter::OnInitDialog() {
  for (int i = 0; i < kKindBoxes; ++i) {
    QCheckBox* box = m_pKindBoxes[static_cast<size_t>(i)];
    box->show();
    box->setText(QString());
    box->setEnabled(false);
    m_nKindItem[static_cast<size_t>(i)] = -1;
  }
  // Shows the first 40 of the 60 register boxes; the rest stay hidden. m_nRegisterItem has 40
  // entries, so a higher bound here would run past its end.
  for (int i = 0; i < kUsedRegisterBoxes; ++i) {
    QCheckBox* box = m_pRegisterBoxes[static_cast<size_t>(i)];
    box->show();
    box->setText(QString());
    box->setEnabled(false);
    m_nRegisterItem[static_cast<size_t>(i)] = -1;
  }
  m_nKindUsed = 0;
  m_nRegisterUsed = 0;
  // Items beyond the boxes get none and keep their state.
  for (size_t j = 0; j < m_Items.size(); ++j) {
    const EventFilterItem& item = m_Items[j];
    if (item.m_Code == static_cast<int>(EventCode::None)) continue;
    if (item.m_Code == static_cast<int>(EventCode::ParamWrite)) {
      if (m_nRegisterUsed >= kUsedRegisterBoxes) continue;
      ShowItem(m_pRegisterBoxes[static_cast<size_t>(m_nRegisterUsed)], item);
      // Box numbers count up per group while j runs over the whole list. With items of kind, None,
      // ParamWrite, kind, the kind boxes 0 and 1 get items 0 and 3, and register box 0 gets item
      // 2.
      m_nRegisterItem[static_cast<size_t>(m_nRegisterUsed++)] = static_cast<int>(j);
    } else {
      if (m_nKindUsed >= kKindBoxes) continue;
      ShowItem(m_pKindBoxes[static_cast<size_t>(m_nKindUsed)], item);
      m_nKindItem[static_cast<size_t>(m_nKindUsed++)] = static_cast<int>(j);
    }
  }
  return TRUE;
}

void CDlgEventFilter::OnAll() {
  const bool checked = m_pAll->isChecked();
  for (int i = 0; i < m_nKindUsed; ++i) m_pKindBoxes[static_cast<size_t>(i)]->setChecked(checked);
  for (int i = 0; i < m_nRegisterUsed; ++i) m_pRegisterBoxes[static_cast<size_t>(i)]->setChecked(checked);
}

void CDlgEventFilter::OnOK() {
  // Boxes below the used counts were given an item in OnInitDialog, so the -1 marker is not met as
  // an index here.
  for (int i = 0; i < m_nKindUsed; ++i)
    m_Items[static_cast<size_t>(m_nKindItem[static_cast<size_t>(i)])].m_Enabled =
        m_pKindBoxes[static_cast<size_t>(i)]->isChecked() ? 1 : 0;
  for (int i = 0; i < m_nRegisterUsed; ++i)
    m_Items[static_cast<size_t>(m_nRegisterItem[static_cast<size_t>(i)])].m_Enabled =
        m_pRegisterBoxes[static_cast<size_t>(i)]->isChecked() ? 1 : 0;
  accept();
}
