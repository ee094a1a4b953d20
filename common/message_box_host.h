#pragma once

// Whoever can show a message box to the user: the main window implements it, and code below the
// window toolkit reaches the user only through it. A null host means nobody is shown anything.

#include <string>

#include "common/types.h"

class CMessageBoxHost {
 public:
  virtual ~CMessageBoxHost() = default;
  // type: the MB_ buttons and icon; returns the IDOK, IDCANCEL, ... of the button pressed.
  virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
};
