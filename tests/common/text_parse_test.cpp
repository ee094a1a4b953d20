/*
 * Checks two parsing helpers that report through their arguments. gParseKeyValue edits the line in
 * place, leaving the value without key or line breaks, and converts it by type code into an
 * untyped destination. gExtractBetween returns one marked section per call and advances a byte
 * position, so repeated calls walk the text.
 */
#include "common/text_parse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ParseKeyValue, NumbersFromLinesOfTheTextFiles) {
  struct {
    std::string line;
    std::string key;
    int type;
    double value;
    std::string remainder;
  } rows[] = {
      {"ZONE=0.5\r\n", "ZONE=", KV_FLOAT, 0.5, "0.5"},
      {"DU=50", "DU=", KV_INT, 50, "50"},
      {"DU=50\n", "DU=", KV_SHORT, 50, "50"},
      {"K=-12\r\n", "K=", KV_SHORT, -12, "-12"},
      {"Q=1.25e3\r", "Q=", KV_FLOAT, 1250, "1.25e3"},
      {"N=12abc\r\n", "N=", KV_INT, 12, "12abc"},
      {"N=\r\n", "N=", KV_INT, 0, ""},
  };
  for (auto r : rows) {
    // 7 is not an expected value in the table, so a destination left unwritten would show.
    short s = 7;
    int i = 7;
    float f = 7;
    // The pointer carries no type, so its target must match the type code; a short paired with
    // KV_INT would be overrun.
    void* dest = r.type == KV_SHORT ? static_cast<void*>(&s) : r.type == KV_INT ? static_cast<void*>(&i) : &f;
    ASSERT_TRUE(gParseKeyValue(r.line, r.key, r.type, dest)) << r.key;
    const double got = r.type == KV_SHORT ? s : r.type == KV_INT ? i : f;
    EXPECT_DOUBLE_EQ(got, r.value) << r.key;
    EXPECT_EQ(r.line, r.remainder) << r.key;
  }
}

TEST(ParseKeyValue, TextValueDropsEveryLineBreak) {
  std::string line = "ISPOLNITEL=Петров\r П.\nП.\r\n";
  std::string out;
  ASSERT_TRUE(gParseKeyValue(line, "ISPOLNITEL=", KV_STRING, &out));
  EXPECT_EQ(out, "Петров П.П.");
  EXPECT_EQ(line, out);
}

TEST(ParseKeyValue, KeyOnlyAtStartOfLine) {
  for (const char* text : {"X DU=50", " DU=50", "du=50", "DU"}) {
    std::string line = text;
    int v = 7;
    EXPECT_FALSE(gParseKeyValue(line, "DU=", KV_INT, &v)) << text;
    EXPECT_EQ(line, text);
    EXPECT_EQ(v, 7) << text;
  }
}

TEST(ParseKeyValue, UnknownTypeFailsAfterStrippingTheKey) {
  std::string line = "DU=50\r\n";
  int v = 7;
  // The key and the line break go before the type is examined, so the line is changed even though
  // the call fails.
  EXPECT_FALSE(gParseKeyValue(line, "DU=", 5, &v));
  EXPECT_EQ(line, "50");
  EXPECT_EQ(v, 7);
}

// The loop ends because a successful call moves pos past its end marker; the first failure stops
// it.
std::vector<std::string> walk(const std::string& text, const std::string& start, const std::string& end, int& pos) {
  std::vector<std::string> found;
  std::string out = "unset";
  while (gExtractBetween(pos, text, out, start, end)) found.push_back(out);
  return found;
}

TEST(ExtractBetween, WalksMarkedSections) {
  struct {
    const char* name;
    std::string text;
    std::string start;
    std::string end;
    std::vector<std::string> sections;
    // Byte offset after the last complete section: один takes 8 UTF-8 bytes, so the first row has
    // 15 + 6 + 10 = 31, and its unclosed last section moves nothing.
    int finalPos;
  } rows[] = {
      {"two sections, junk between", "<a>один</a> junk <a>two</a><a>open", "<a>", "</a>", {"один", "two"}, 31},
      {"empty section", "[]x[y]", "[", "]", {"", "y"}, 6},
      {"same marker both sides: end searched after start", "|a|b|", "|", "|", {"a"}, 3},
      {"end marker before start does not count", "]x[", "[", "]", {}, 0},
      {"no markers", "plain", "[", "]", {}, 0},
  };
  for (const auto& r : rows) {
    int pos = 0;
    EXPECT_EQ(walk(r.text, r.start, r.end, pos), r.sections) << r.name;
    EXPECT_EQ(pos, r.finalPos) << r.name;
  }
}

TEST(ExtractBetween, FailureLeavesPosAndOutAlone) {
  for (int start : {-1, 100}) {
    int pos = start;
    std::string out = "kept";
    EXPECT_FALSE(gExtractBetween(pos, "[a]", out, "[", "]"));
    EXPECT_EQ(pos, start);
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
