#pragma once

// Boxes of code below the window toolkit (file readers and the like) shown over a given window.

#include "app/message_box.h"
#include "common/message_box_host.h"

class QWidget;

class CWidgetBoxHost : public CMessageBoxHost {
 public:
  explicit CWidgetBoxHost(QWidget* owner) : m_pOwner(owner) {}
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    return gMessageBox(m_pOwner, text, caption, type);
  }

 private:
  QWidget* m_pOwner;
};
