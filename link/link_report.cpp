/*
 * Passes link messages to the owner's log, box or both, keeping no state.
 */
#include "link/link_report.h"

#include "link/heat_meter.h"

void gLinkLog(CHeatMeter* owner, const std::string& text) {
  if (owner) owner->AddLog(text);
}

void gLinkReport(CHeatMeter* owner, const std::string& text, UINT icon) {
  if (!owner) return;
  // Logged first, because ShowMessage returns the box's answer and may wait.
  owner->AddLog(text);
  owner->ShowMessage(text, kCaptionInfo, icon);
}

void gLinkBox(CHeatMeter* owner, const std::string& text, UINT icon) {
  if (owner) owner->ShowMessage(text, kCaptionInfo, icon);
}
