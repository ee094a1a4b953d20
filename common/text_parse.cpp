/*
 * Takes values out of text by plain substring search: one function strips a key from the start of
 * a line, the other moves a cursor through marked sections. Neither keeps state; progress lives in
 * the caller's line and pos.
 */
#include "common/text_parse.h"

#include <algorithm>

#include "common/str_format.h"

BOOL gParseKeyValue(std::string& line, const std::string& key, int type, void* dest) {
  // A line shorter than the key compares unequal, so it needs no length check.
  if (line.compare(0, key.size(), key) != 0) return FALSE;
  line.erase(0, key.size());
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  switch (type) {
    case KV_SHORT:
      *static_cast<short*>(dest) = static_cast<short>(gAtoi(line));
      return TRUE;
    case KV_INT:
      *static_cast<int*>(dest) = gAtoi(line);
      return TRUE;
    case KV_FLOAT:
      *static_cast<float*>(dest) = static_cast<float>(gAtof(line));
      return TRUE;
    case KV_STRING:
      *static_cast<std::string*>(dest) = line;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL gExtractBetween(int& pos, const std::string& text, std::string& out, const std::string& startMarker,
                     const std::string& endMarker) {
  if (pos < 0) return FALSE;
  const size_t start = text.find(startMarker, static_cast<size_t>(pos));
  if (start == std::string::npos) return FALSE;
  const size_t inner = start + startMarker.size();
  const size_t end = text.find(endMarker, inner);
  if (end == std::string::npos) return FALSE;
  out = text.substr(inner, end - inner);
  // For "<a>12</a>" with pos 0, inner is 3 and end is 5, so out is "12" and pos becomes 9.
  pos = static_cast<int>(end + endMarker.size());
  return TRUE;
}
