/*
 * Prunes commands from a menu tree by the number held in each action's objectName, and converts
 * point sizes to negative pixel heights. Removal is a depth-first walk that starts again from the
 * top for each id.
 */
#include "app/menu_font.h"

#include <cmath>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace {

bool removeFirst(QWidget* menu, int id) {
  const QList<QAction*> actions = menu->actions();
  for (QAction* action : actions) {
    if (QMenu* sub = action->menu()) {
      if (removeFirst(sub, id)) {
        // This test runs at each level on the way back up, so nested popups emptied by one removal
        // all go; a leftover separator keeps its popup.
        if (sub->actions().isEmpty()) menu->removeAction(action);
        return true;
      }
      continue;
    }
    if (!action->isSeparator() && gActionId(action) == id) {
      menu->removeAction(action);
      return true;
    }
  }
  return false;
}

}  // namespace

int gActionId(const QAction* action) {
  bool ok = false;
  const int id = action->objectName().toInt(&ok);
  return ok ? id : 0;
}

void gRemoveMenuItems(QWidget* menu, const UINT* ids, int count) {
  if (menu == nullptr) return;
  for (int i = 0; i < count; ++i) removeFirst(menu, static_cast<int>(ids[i]));
}

int gPointsToFontHeight(int points, int dotsPerInch) {
  // MulDiv rounds half away from zero.
  const double exact = static_cast<double>(points) * dotsPerInch / 72.0;
  // For example, 8 points at 96 dots per inch is 10.67, which gives -11.
  return -static_cast<int>(std::lround(exact));
}

int gPointsToFontHeight(int points) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
  return gPointsToFontHeight(points, dpi);
}
