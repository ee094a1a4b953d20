/*
 * Cleans the text of numeric edits while the user types or pastes. Each filter is meant to be
 * called from the edit's textChanged handler and corrects one defect per pass; setting the
 * corrected text fires the handler again, and this repeats until nothing is left to correct. The
 * value is parsed before the correction, so with a shared variable the innermost pass, on the
 * final text, has the last word.
 */
#include "app/edit_filters.h"

#include <algorithm>
#include <string_view>

#include <QLineEdit>

#include "common/format.h"
#include "common/str_format.h"

namespace {

// Half-open range of positions; start equal to end stands for a bare cursor.
struct Selection {
  int start = 0;
  int end = 0;
};

Selection noteSelection(const QLineEdit* edit) {
  if (edit->hasSelectedText()) {
    const int start = edit->selectionStart();
    return {start, start + static_cast<int>(edit->selectedText().size())};
  }
  return {edit->cursorPosition(), edit->cursorPosition()};
}

// Replaces [from, to) by `with`; the edit's change handler runs again on the new text, then the
// noted selection comes back.
void replaceRange(QLineEdit* edit, int from, int to, const QString& with, const Selection& noted) {
  QString text = edit->text();
  text.replace(from, to - from, with);
  edit->setText(text);  // runs the change handler again, which checks the next character
  const int len = static_cast<int>(edit->text().size());
  // The new text may be shorter than the noted positions. Typing "x" after "12" notes cursor 3,
  // and after the removal it is clamped to 2.
  const int start = std::min(noted.start, len);
  const int end = std::min(noted.end, len);
  if (end > start)
    edit->setSelection(start, end - start);
  else
    edit->setCursorPosition(start);
}

void removeRange(QLineEdit* edit, int from, int to, const Selection& noted) {
  replaceRange(edit, from, to, QString(), noted);
}

// Index of the first character that does not belong, or -1.
int firstBadChar(const QString& text, std::string_view accepted, bool allowPoint) {
  const bool minusAccepted = accepted.find('-') != std::string_view::npos;
  bool pointSeen = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The range test must precede the cast: "б" is U+0431 and would narrow to 0x31, the digit "1".
    if (c.unicode() > 0x7F || accepted.find(static_cast<char>(c.unicode())) == std::string_view::npos) return i;
    if (c == '-' && (!minusAccepted || i != 0)) return i;
    if (c == '.' && allowPoint) {
      // The second point is the bad one: "1.2.3" gives index 3.
      if (pointSeen) return i;
      pointSeen = true;
    }
  }
  return -1;
}

}  // namespace

// Only the first count characters of accepted are used. "1a2b" becomes "12b" and, on the next
// pass, "12". Length is checked once all characters fit, and the cut is at the end: a 9 typed
// before "12345" with a limit of 5 leaves "91234". A maxLength of -1 means no limit.
BOOL FilterIntEdit(QLineEdit* edit, int& value, int count, const char* accepted, int maxLength) {
  const QString text = edit->text();
  value = gAtoi(text.toStdString());
  const Selection noted = noteSelection(edit);
  const int bad = firstBadChar(text, std::string_view(accepted, static_cast<size_t>(count)), false);
  if (bad >= 0) {
    removeRange(edit, bad, bad + 1, noted);
    return TRUE;
  }
  if (maxLength != -1 && text.size() > maxLength) removeRange(edit, maxLength, static_cast<int>(text.size()), noted);
  return TRUE;
}

BOOL FilterFloatEdit(QLineEdit* edit, float& value, int count, const char* accepted, int decimals) {
  const QString text = edit->text();
  value = static_cast<float>(gAtof(text.toStdString()));
  const Selection noted = noteSelection(edit);
  const std::string_view chars(accepted, static_cast<size_t>(count));
  // A decimal-comma keyboard (the numeric keypad under a Russian layout) gives "," for the point:
  // it enters the point, which the walk below then keeps only once.
  const int comma = static_cast<int>(text.indexOf(QLatin1Char(',')));
  if (comma >= 0 && chars.find('.') != std::string_view::npos && chars.find(',') == std::string_view::npos) {
    replaceRange(edit, comma, comma + 1, QStringLiteral("."), noted);
    return TRUE;
  }
  const int bad = firstBadChar(text, chars, true);
  if (bad >= 0) {
    removeRange(edit, bad, bad + 1, noted);
    return TRUE;
  }
  const int point = static_cast<int>(text.indexOf('.'));
  // With decimals 2, "1.2345" has four digits after the point at index 1, so everything from index
  // 4 goes, leaving "1.23".
  if (decimals != -1 && point >= 0 && text.size() - point - 1 > decimals)
    removeRange(edit, point + 1 + decimals, static_cast<int>(text.size()), noted);
  return TRUE;
}

BOOL FilterRealField(QLineEdit* edit, const RealRange& range) {
  // The range only decides whether a minus may be typed; its bounds are not applied to the number
  // here.
  const std::string_view chars = range.min < 0 ? "0123456789.-" : "0123456789.";
  float value = 0;
  return FilterFloatEdit(edit, value, static_cast<int>(chars.size()), chars.data(), -1);
}

QString gRealFieldText(double value) {
  return QString::fromStdString(gFormatNumber(value, kRealFieldPrecision, kRealFieldWidth, FALSE));
}
