/*
 * Turns an MB_ type word into a Qt message box and the pressed button back into an ID code. One
 * table of button and answer pairs drives it: the rows add the buttons, supply the default and
 * Escape ones, and translate the click. An installed hook takes the call over before any widget is
 * made.
 */
#include "app/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

MessageBoxHook& hook() {
  // Built on first use, so a hook may be set even while other globals are still being initialised.
  static MessageBoxHook h;
  return h;
}

QMessageBox::Icon iconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

struct ButtonRow {
  QMessageBox::StandardButton button;
  int answer;
};

}  // namespace

void gSetMessageBoxHook(MessageBoxHook h) { hook() = std::move(h); }

int gMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT type) {
  if (hook()) return hook()(text, caption, type);
  QMessageBox box(iconOf(type), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton,
                  parent);
  std::vector<ButtonRow> rows;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      rows = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNOCANCEL:
      rows = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      rows = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    default:
      rows = {{QMessageBox::Ok, IDOK}};
      break;
  }
  for (const ButtonRow& r : rows) box.addButton(r.button);
  box.setDefaultButton(rows.front().button);
  // Row order matters: the first row is the default, the last answers Escape, so MB_YESNO gives
  // IDNO when dismissed.
  box.setEscapeButton(box.button(rows.back().button));
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const ButtonRow& r : rows)
    if (r.button == pressed) return r.answer;
  return rows.back().answer;
}
