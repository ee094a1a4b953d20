#pragma once

// A dotted IPv4 address typed as four numbers of 0 to 255, first number first. It types as the
// desktop's address fields do: "." and a full three-digit number go on to the next number with its
// text selected, Backspace in an empty number goes back to the one before, and a digit that would
// make a number above 255 is refused. A paste (keys, menu, middle button) is taken whole or not at
// all: a dotted address of four numbers fills the control, a number the field can hold goes
// into the field, and anything else leaves every number as it was.

#include <string>

#include <QString>
#include <QWidget>

#include "common/types.h"

class QKeyEvent;
class QLineEdit;
class QPoint;

class CIpAddressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);

  // Host order: the first number in the top byte.
  void SetAddress(DWORD address);
  DWORD GetAddress() const;
  std::string GetDottedText() const;
  QLineEdit* Field(int i) const { return m_pFields[i]; }

 signals:
  void addressChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFieldChanged(int i);
  // The change of number i goes back to its last taken text, the caret at caret.
  void Refuse(int i, int caret);
  void PasteInto(int i, const QString& pasted);
  // The field's own menu, its "Paste" going through PasteInto.
  void ShowFieldMenu(int i, const QPoint& globalPos);
  bool OnFieldKey(int i, const QKeyEvent& key);
  void GoToField(int i, bool selectAll);
  int FieldIndex(const QObject* o) const;

  QLineEdit* m_pFields[4] = {};
  // The last text of each number that was taken: a refused change goes back to it.
  QString m_strTaken[4];
  bool m_bSetting = false;
  // The number that a full number before it moved the focus to, until its next key.
  int m_nAutoEntered = -1;
};

// Four decimal numbers of 0 to 255 (leading zeros allowed) joined by "." and nothing else: TRUE,
// with the address in host order (first number in the top byte).
BOOL gParseDottedAddress(const std::string& text, DWORD* address);
// An address text read as dotted IPv4 (first number first); 0xFFFFFFFF when it is not one.
DWORD gDottedToHostAddress(const std::string& text);
