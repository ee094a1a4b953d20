#pragma once

// Menus and fonts: removing commands from a menu tree and turning a size in points into the
// (negative) character height of a font request.

#include "common/types.h"

class QAction;
class QWidget;

// The command id an action carries (its objectName); 0 for a popup or separator.
int gActionId(const QAction* action);
// menu: a menu bar or a menu. For each id the first command with it is removed; a popup emptied by
// that is removed too. A null menu does nothing.
void gRemoveMenuItems(QWidget* menu, const UINT* ids, int count);
int gPointsToFontHeight(int points);
int gPointsToFontHeight(int points, int dotsPerInch);
