#pragma once

// What the operating system tells about itself: error texts and the user's decimal point.

#include <string>

#include "common/types.h"

class CMessageBoxHost;

// The system's text for an errno value, in the user's language.
std::string gGetSystemErrorText(DWORD code);
// Unless quiet, shows the system text of code to the user, captioned "Информация".
void gShowSystemError(DWORD code, BOOL quiet, CMessageBoxHost* parent);
// The decimal point of the user's locale as the environment names it; FALSE when that locale
// cannot be loaded.
BOOL gReadDecimalSeparator(std::string& out);
