#include "common/system.h"

#include <langinfo.h>
#include <locale.h>
#include <cstring>

#include "common/message_box_host.h"
#include "common/str_format.h"

namespace {

// strerror_r comes in two flavours depending on the feature macros; both end up here.
[[maybe_unused]] const char* errorTextOf(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) { return text; }

}  // namespace

std::string gGetSystemErrorText(DWORD code) {
  char buf[256] = {};
  const int errnum = static_cast<int>(code);
  const char* text = errorTextOf(strerror_r(errnum, buf, sizeof buf), buf);
  if (text == nullptr || *text == '\0') return gFormat("Error %d", errnum);
  return text;
}

void gShowSystemError(DWORD code, BOOL quiet, CMessageBoxHost* parent) {
  if (quiet || parent == nullptr) return;
  parent->MessageBox(gGetSystemErrorText(code), kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}

BOOL gReadDecimalSeparator(std::string& out) {
  // The empty name takes LC_ALL, LC_NUMERIC or LANG from the environment, as the user set them,
  // regardless of what the program did to its own locale since.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return FALSE;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  BOOL found = FALSE;
  if (radix != nullptr && *radix != '\0') {
    out = radix;
    found = TRUE;
  }
  freelocale(loc);
  return found;
}
