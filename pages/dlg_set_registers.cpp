#include "pages/dlg_set_registers.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

#include "app/dlg_main.h"
#include "common/str_format.h"
#include "pages/plain/preset_write.h"
#include "res/ids.h"

namespace {

constexpr const char* kCaption = "Установка регистров";
constexpr const char* kWriteText = "Записать\nконстанту";
constexpr const char* kHint = "Для автоматической записи значения передвиньте движок";
constexpr const char* kColumns[3] = {"Название", "Адрес", "Значение"};

}  // namespace

CDlgSetRegisters::CDlgSetRegisters(CDlgMain* main, QWidget* parent) : QDialog(parent), m_pMain(main) {
  setObjectName(gIdName(IDD_SET_REGISTERS));
  setWindowTitle(QString::fromUtf8(kCaption));
  // Made here rather than in OnInitDialog, because IsWriteTimerRunning and OnPresetChanged use it
  // without a null check.
  m_pWriteTimer = new QTimer(this);
  m_pWriteTimer->setObjectName(gIdName(kPresetTimerId));
  m_pWriteTimer->setSingleShot(true);
  connect(m_pWriteTimer, &QTimer::timeout, this, [this] { OnTimer(kPresetTimerId); });
}

BOOL CDlgSetRegisters::OnInitDialog() {
  // A second pass would create the controls and their connections again.
  if (m_List != nullptr) return TRUE;
  resize(460, 300);
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_PAGE_LIST));
  m_List->setGeometry(7, 7, 446, 190);
  m_List->setColumnCount(3);
  m_List->setHorizontalHeaderLabels({QString::fromUtf8(kColumns[0]), QString::fromUtf8(kColumns[1]),
                                     QString::fromUtf8(kColumns[2])});
  m_List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_List->setColumnWidth(0, 230);
  m_List->verticalHeader()->hide();
  m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_List->setSelectionMode(QAbstractItemView::SingleSelection);
  m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_btnWrite = new QPushButton(QString::fromUtf8(kWriteText), this);
  m_btnWrite->setObjectName(gIdName(IDC_WRITE_CONSTANT));
  m_btnWrite->setGeometry(363, 205, 90, 40);
  m_Slider = new QSlider(Qt::Horizontal, this);
  m_Slider->setObjectName(gIdName(IDC_PRESET_SLIDER));
  m_Slider->setGeometry(7, 205, 346, 24);
  m_MinText = new QLabel(this);
  m_MinText->setObjectName(gIdName(IDC_PRESET_MIN));
  m_MinText->setGeometry(7, 232, 80, 16);
  m_ValueText = new QLabel(this);
  m_ValueText->setObjectName(gIdName(IDC_PRESET_VALUE));
  m_ValueText->setGeometry(140, 232, 80, 16);
  m_ValueText->setAlignment(Qt::AlignHCenter);
  m_MaxText = new QLabel(this);
  m_MaxText->setObjectName(gIdName(IDC_PRESET_MAX));
  m_MaxText->setGeometry(273, 232, 80, 16);
  m_MaxText->setAlignment(Qt::AlignRight);
  auto* hint = new QLabel(QString::fromUtf8(kHint), this);
  hint->setGeometry(7, 260, 446, 16);

  if (m_pMain != nullptr) {
    const auto& presets = m_pMain->m_RegistersPresets;
    m_List->setRowCount(static_cast<int>(presets.size()));
    // Line i shows preset i; OnPresetChanged uses the line number directly as the index, so the
    // list must keep this order.
    for (size_t i = 0; i < presets.size(); ++i) {
      const int line = static_cast<int>(i);
      m_List->setItem(line, 0, new QTableWidgetItem(QString::fromStdString(presets[i].name)));
      m_List->setItem(line, 1, new QTableWidgetItem(QString::number(presets[i].address)));
      m_List->setItem(line, 2, new QTableWidgetItem(QString::fromStdString(presets[i].hex)));
    }
  }
  // No line is chosen until the user chooses one: without this the list makes its first line
  // current when it takes the focus, and "Записать константу" would write a preset nobody chose.
  m_List->setCurrentItem(nullptr);
  connect(m_btnWrite, &QPushButton::clicked, this, [this] { OnWriteConstant(); });
  // Connected after the list is filled and its current item cleared, so neither step reaches
  // OnPresetChanged.
  connect(m_List, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnPresetChanged(row); });
  connect(m_Slider, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
  // A click on the groove and a key move the handle without a drag: that change ends where it is
  // made, as a drag ends with its release.
  connect(m_Slider, &QSlider::valueChanged, this, [this] {
    // During a drag the intermediate values are passed over; sliderReleased reports the final one.
    if (!m_Slider->isSliderDown()) OnSliderReleased();
  });
  return TRUE;
}

bool CDlgSetRegisters::HasSelectedPreset() const {
  return m_pMain != nullptr && m_nLastSelected >= 0 &&
         m_nLastSelected < static_cast<int>(m_pMain->m_RegistersPresets.size());
}

bool CDlgSetRegisters::IsWriteTimerRunning() const { return m_pWriteTimer->isActive(); }

void CDlgSetRegisters::SetText(QLabel* label, int value) {
  // The labels exist only after OnInitDialog, and a preset can be selected before that.
  if (label != nullptr) label->setText(QString::fromStdString(gFormat("%d", value)));
}

void CDlgSetRegisters::OnWriteConstant() {
  if (!HasSelectedPreset()) return;
  const RegistersPreset& preset = m_pMain->m_RegistersPresets[static_cast<size_t>(m_nLastSelected)];
  // Sends the constant as stored, whatever the slider shows.
  gQueuePresetWrite(m_pMain->m_Q8, this, preset, preset.hex);
}

int CDlgSetRegisters::OnPresetChanged(int item) {
  // Selecting the same line again changes nothing, so a write that is still waiting for it goes
  // ahead. A negative line, meaning no current cell, keeps the earlier selection.
  if (m_pMain == nullptr || item < 0 || item == m_nLastSelected) return 0;
  m_nLastSelected = item;
  if (!HasSelectedPreset()) return 0;
  // OnTimer looks the preset up when it fires, so a timer left running from the previous line
  // would write the newly selected preset.
  m_pWriteTimer->stop();
  const RegistersPreset& preset = m_pMain->m_RegistersPresets[static_cast<size_t>(item)];
  SetText(m_MinText, preset.min);
  SetText(m_MaxText, preset.max);
  SetText(m_ValueText, preset.middle);
  if (m_Slider != nullptr) {
    // setRange pulls the old value into the new limits: 500 becomes 100 for a range of 0 to 100.
    // With signals on, that 100 would be saved as the new preset's position and a write would be
    // scheduled.
    const QSignalBlocker quiet(m_Slider);
    m_Slider->setRange(preset.min, preset.max);
    m_Slider->setValue(preset.middle);
  }
  return 0;
}

int CDlgSetRegisters::OnSliderReleased() {
  if (!HasSelectedPreset() || m_Slider == nullptr) return 0;
  RegistersPreset& preset = m_pMain->m_RegistersPresets[static_cast<size_t>(m_nLastSelected)];
  const int position = m_Slider->value();
  // A release without a change of position must not cause a write.
  if (position == preset.middle) return 0;
  preset.middle = position;
  SetText(m_ValueText, position);
  // Starting a running timer restarts it, so several changes within the delay end in one write of
  // the last position.
  m_pWriteTimer->start(kPresetWriteDelayMs);
  return 0;
}

// Queues a value built from the saved position. preset.hex is only read, so the button still
// writes the original constant afterwards.
void CDlgSetRegisters::OnTimer(int id) {
  if (id != kPresetTimerId) return;
  m_pWriteTimer->stop();
  if (!HasSelectedPreset()) return;
  const RegistersPreset& preset = m_pMain->m_RegistersPresets[static_cast<size_t>(m_nLastSelected)];
  gQueuePresetWrite(m_pMain->m_Q8, this, preset, gSliderPresetHex(preset.middle, preset.hex));
}
