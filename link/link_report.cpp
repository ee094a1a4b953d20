#include "link/link_report.h"

#include <cstring>

#include "link/heat_meter.h"

void gLinkLog(CHeatMeter* owner, const std::string& text) {
  if (owner) owner->AddLog(text);
}

void gLinkReport(CHeatMeter* owner, const std::string& text, UINT icon) {
  if (!owner) return;
  owner->AddLog(text);
  owner->ShowMessage(text, kCaptionInfo, icon);
}

void gLinkBox(CHeatMeter* owner, const std::string& text, UINT icon) {
  if (owner) owner->ShowMessage(text, kCaptionInfo, icon);
}

std::string gSystemErrorText(int code) {
  char buf[256];
  // The GNU strerror_r returns its text, which need not be in buf.
  return strerror_r(code, buf, sizeof buf);
}
