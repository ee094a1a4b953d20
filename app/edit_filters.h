#pragma once

// Keep an edit field a valid number while the user types: called from the field's text-changed
// handler, each call removes the first character that does not belong (the removal changes the
// text, so the handler runs again for the next one) and puts the caret back where it was.

#include <QString>

#include "app/value_range.h"
#include "common/types.h"

class QLineEdit;

// accepted: count characters that may stand in the text; "-" only first and once. maxLength -1:
// no limit. value: the text's value before the correction, as atoi reads it.
BOOL FilterIntEdit(QLineEdit* edit, int& value, int count, const char* accepted, int maxLength);
// As FilterIntEdit, "." at most once (always ".", whatever the locale; a "," typed where "." is
// accepted becomes "."); decimals -1: no limit, else the digits after "." beyond that many are cut.
BOOL FilterFloatEdit(QLineEdit* edit, float& value, int count, const char* accepted, int decimals);

// A real field of the range: the digits and the point, the minus sign only where the range goes
// below zero; no limit on the decimals.
BOOL FilterRealField(QLineEdit* edit, const RealRange& range);
// The text a real field opens with.
QString gRealFieldText(double value);
