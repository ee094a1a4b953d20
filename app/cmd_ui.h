#pragma once

// What a command's update handler decides: whether the command may run, the check mark and the
// text of its menu item, and the text of its toolbar button. The update pass hands one to each
// handler and then touches only the controls whose state differs.

#include <optional>

#include <QString>

#include "common/types.h"

struct CCmdUI {
  explicit CCmdUI(int id) : m_nID(id) {}

  void Enable(BOOL bOn = TRUE) { m_bEnabled = bOn != FALSE; }
  void SetCheck(int nCheck = 1) { m_bChecked = nCheck != 0; }
  void SetText(const QString& text) { m_strText = text; }
  void SetButtonText(const QString& text) { m_strButtonText = text; }

  int m_nID;
  bool m_bEnabled = true;
  std::optional<bool> m_bChecked;
  std::optional<QString> m_strText;
  std::optional<QString> m_strButtonText;
};
