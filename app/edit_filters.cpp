#include "app/edit_filters.h"

#include <string_view>

#include <QLineEdit>

#include "common/str_format.h"

namespace {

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

void removeRange(QLineEdit* edit, int from, int to, const Selection& noted) {
  QString text = edit->text();
  text.remove(from, to - from);
  edit->setText(text);  // runs the change handler again, which checks the next character
  const int len = static_cast<int>(edit->text().size());
  const int start = std::min(noted.start, len);
  const int end = std::min(noted.end, len);
  if (end > start)
    edit->setSelection(start, end - start);
  else
    edit->setCursorPosition(start);
}

// Index of the first character that does not belong, or -1.
int firstBadChar(const QString& text, std::string_view accepted, bool allowPoint) {
  const bool minusAccepted = accepted.find('-') != std::string_view::npos;
  bool pointSeen = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() > 0x7F || accepted.find(static_cast<char>(c.unicode())) == std::string_view::npos) return i;
    if (c == '-' && (!minusAccepted || i != 0)) return i;
    if (c == '.' && allowPoint) {
      if (pointSeen) return i;
      pointSeen = true;
    }
  }
  return -1;
}

}  // namespace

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
  const int bad = firstBadChar(text, std::string_view(accepted, static_cast<size_t>(count)), true);
  if (bad >= 0) {
    removeRange(edit, bad, bad + 1, noted);
    return TRUE;
  }
  const int point = static_cast<int>(text.indexOf('.'));
  if (decimals != -1 && point >= 0 && text.size() - point - 1 > decimals)
    removeRange(edit, point + 1 + decimals, static_cast<int>(text.size()), noted);
  return TRUE;
}
