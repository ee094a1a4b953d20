/*
 * Adds eight pages to the page registry by passing it the address of each page's static class
 * object, so the registry is handed objects that outlive the call; a further section page needs
 * its own line here.
 */
#include "pages/section_pages.h"

#include "app/page_class.h"
#include "pages/dlg_current.h"
#include "pages/dlg_debug.h"
#include "pages/dlg_device_info.h"
#include "pages/dlg_files.h"
#include "pages/dlg_files2.h"
#include "pages/dlg_files3.h"
#include "pages/dlg_group_write.h"
#include "pages/dlg_kalibr3.h"

void gRegisterSectionPages() {
  gRegisterPageClass(&CDlgDeviceInfo::classCDlgDeviceInfo);
  gRegisterPageClass(&CDlgGroupWrite::classCDlgGroupWrite);
  gRegisterPageClass(&CDlgDebug::classCDlgDebug);
  gRegisterPageClass(&CDlgCurrent::classCDlgCurrent);
  gRegisterPageClass(&CDlgKalibr3::classCDlgKalibr3);
  gRegisterPageClass(&CDlgFiles::classCDlgFiles);
  gRegisterPageClass(&CDlgFiles2::classCDlgFiles2);
  gRegisterPageClass(&CDlgFiles3::classCDlgFiles3);
}
