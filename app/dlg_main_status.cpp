// The main window's status display: the process, link and auxiliary texts, the device label, the
// device-error indicator and the two pairs of exchange lamps with their timers.

#include <QLabel>
#include <QTimer>

#include "app/art.h"
#include "app/color_label.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "res/ids.h"

namespace {

using namespace ids;

// How long a lamp stays lit, and the short delay before it lights, both in milliseconds.
constexpr int kLampOffMs = 50;
constexpr int kLampOnMs = 1;

// Lamps: (device, kind) -> control; kind 1 receive, 2 transmit.
int lampControl(BOOL device, int kind) {
  if (kind == 1) return device ? IDC_DEVICE_RX_LAMP : IDC_COUNTER_RX_LAMP;
  if (kind == 2) return device ? IDC_DEVICE_TX_LAMP : IDC_COUNTER_TX_LAMP;
  return 0;
}

// The start timer of each lamp; the timer after it puts the lamp out.
struct TimerRow {
  int onTimer;
  BOOL device;
  int kind;
};
// Each row takes two timer ids, onTimer and the next one, so the four constants must lie at least
// two apart or the entries in m_LampTimers would collide.
constexpr TimerRow kLampTimers[] = {
    {kLampTimerDeviceReceive, TRUE, 1},
    {kLampTimerDeviceTransmit, TRUE, 2},
    {kLampTimerCounterReceive, FALSE, 1},
    {kLampTimerCounterTransmit, FALSE, 2},
};

// Shows an indicator or lamp at r above its frame. One that stands there already is left alone:
// moving, showing or raising it again would repaint it and its neighbours at every lamp change,
// and a new picture repaints it by itself.
void placeOverFrame(QWidget* w, const QRect& r) {
  if (w->geometry() == r && !w->isHidden()) return;
  w->setGeometry(r);
  w->show();
  w->raise();
}

}  // namespace

// Creates eight single-shot timers, two for each row. It must run before a lamp is started,
// because StartLampTimer ignores an id that is not in the map.
void CDlgMain::CreateLampTimers() {
  for (const TimerRow& row : kLampTimers) {
    for (int id : {row.onTimer, row.onTimer + 1}) {
      auto* timer = new QTimer(this);
      timer->setSingleShot(true);
      connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
      m_LampTimers[id] = timer;
    }
  }
}

// A missing label and an empty one give the same empty string.
QString CDlgMain::GetItemText(int id) const {
  if (const auto* label = findChild<QLabel*>(gIdName(id))) return label->text();
  return {};
}

// Skips the repaint when the text is the same, which matters for texts sent over and over. The
// result is 1 in every case and does not tell whether something changed.
int CDlgMain::SetItemTextIfChanged(int id, const QString& text) {
  auto* label = findChild<QLabel*>(gIdName(id));
  if (label != nullptr && label->text() != text) {
    label->setText(text);
    label->update();
  }
  return 1;
}

void CDlgMain::SetLinkText(const QString& text) { SetItemTextIfChanged(IDC_LINK_TEXT, text); }

void CDlgMain::SetProcessText(const QString& text) { SetItemTextIfChanged(IDC_PROCESS_TEXT, text); }

void CDlgMain::SetAuxText(const QString& text) { SetItemTextIfChanged(IDC_AUX_TEXT, text); }

void CDlgMain::SetDeviceLabel(const QString& text) {
  m_strDeviceLabel = text.toStdString();
  m_Label->SetText(text);
}

void CDlgMain::UpdateErrorIcon() {
  auto update = [this] {
    auto* indicator = qobject_cast<QLabel*>(Indicator(IDC_ERROR_ICON));
    if (indicator == nullptr) return 0;
    const bool set = m_Q8.FirstErrorLatch().load() != 0;
    indicator->setPixmap(gArtPixmap(set ? IDI_ERROR_SET : IDI_ERROR_NONE, kIndicatorSize));
    indicator->setProperty("errorSet", set);
    PlaceIndicators();
    return 0;
  };
  // Also called by the engine on its worker thread, outside the worker messages.
  BlockingCall(update, 0);
}

void CDlgMain::OnErrorIconClick() {
  if (m_Q8.FirstErrorLatch().load() == 0) return;
  // Cleared before UpdateErrorIcon, which reads the latch again to choose the picture; in the
  // other order the icon would stay in its error state.
  m_Q8.FirstErrorLatch() = 0;
  UpdateErrorIcon();
  if (m_pIoMonitor == nullptr) return;
  m_pIoMonitor->show();
  m_pIoMonitor->StoreShowState();
}

QWidget* CDlgMain::Indicator(int id) const {
  const auto it = m_Indicators.find(id);
  return it != m_Indicators.end() ? it->second.data() : nullptr;
}

QLabel* CDlgMain::Lamp(int id) const { return qobject_cast<QLabel*>(Indicator(id)); }

void CDlgMain::SetLamp(BOOL device, int kind, BOOL lit) {
  const int id = lampControl(device, kind);
  if (id == 0) return;
  QLabel* lamp = Lamp(id);
  if (lamp == nullptr) {
    ThreadMessageBox("Не могу зажечь/погасить лампочку", kCaptionError, MB_OK | MB_ICONERROR);
    return;
  }
  // A lamp lit again during a burst of frames already shows it: setting its picture again would
  // repaint it for nothing.
  if (lamp->property("lit").toBool() != (lit != FALSE)) {
    lamp->setPixmap(gArtPixmap(lit ? IDI_LAMP_LIT : IDI_LAMP_DARK, kIndicatorSize));
    lamp->setProperty("lit", lit != FALSE);
  }
  PlaceIndicators();
}

// Runs one flash as a chain: started at 0 ms, the lamp lights at 1 and goes dark at 51. If another
// start comes at 30, the lamp is lit again at 31, which restarts the off timer, and it goes dark
// at 81.
void CDlgMain::OnTimer(int id) {
  for (const TimerRow& row : kLampTimers) {
    if (id == row.onTimer) {
      m_LampTimers[id]->stop();
      SetLamp(row.device, row.kind, TRUE);
      m_LampTimers[id + 1]->start(kLampOffMs);
      return;
    }
    if (id == row.onTimer + 1) {
      m_LampTimers[id]->stop();
      SetLamp(row.device, row.kind, FALSE);
      return;
    }
  }
}

void CDlgMain::PlaceIndicators() {
  if (!m_bCreated) return;
  const struct {
    int frame, rx, tx;
  } groups[] = {{IDC_DEVICE_LAMPS_FRAME, IDC_DEVICE_RX_LAMP, IDC_DEVICE_TX_LAMP},
                {IDC_COUNTER_LAMPS_FRAME, IDC_COUNTER_RX_LAMP, IDC_COUNTER_TX_LAMP}};
  for (const auto& g : groups) {
    const QWidget* frame = Indicator(g.frame);
    QLabel* rx = Lamp(g.rx);
    QLabel* tx = Lamp(g.tx);
    if (frame == nullptr || rx == nullptr || tx == nullptr) continue;
    const int dy = (frame->height() - kIndicatorSize) / 2;
    placeOverFrame(rx, QRect(frame->x() + 10, frame->y() + dy, kIndicatorSize, kIndicatorSize));
    placeOverFrame(tx, QRect(frame->x() + 37, frame->y() + dy, kIndicatorSize, kIndicatorSize));
  }
  const QWidget* frame = Indicator(IDC_ERROR_FRAME);
  QWidget* indicator = Indicator(IDC_ERROR_ICON);
  if (frame == nullptr || indicator == nullptr) return;
  const int dy = (frame->height() - kIndicatorSize) / 2;
  placeOverFrame(indicator, QRect(frame->x() + frame->width() / 2 - kIndicatorSize / 2, frame->y() + dy,
                                  kIndicatorSize, kIndicatorSize));
}

// A QTimer must be started on its own thread, so the start is posted to the window, and the caller
// does not wait for it.
void CDlgMain::StartLampTimer(UINT timerId) {
  const int id = static_cast<int>(timerId);
  m_Bridge.Post([this, id] {
    // Uses find because operator[] would add a null timer for an unknown id, which would then be
    // dereferenced.
    auto it = m_LampTimers.find(id);
    if (it != m_LampTimers.end()) it->second->start(kLampOnMs);
  });
}
