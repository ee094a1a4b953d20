#pragma once

// Message boxes with the program's captions, MB_ buttons and icons. Tests replace the box by a
// hook that records the call and answers for the user.

#include <functional>
#include <string>

#include "common/types.h"

class QWidget;

using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, UINT type)>;

// Installs a hook that answers every box instead of the user; an empty hook restores the real box.
void gSetMessageBoxHook(MessageBoxHook hook);
// Returns IDOK, IDCANCEL, IDYES or IDNO for the button pressed; closing the box answers the
// cancel button when the box has one, else its only button.
int gMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT type);
