// Code 39 barcodes: the character patterns against the published symbol table, the sizes on
// devices of different resolution, and the symbol as drawn, read back from its pixels.

#include "passport/barcode.h"

#include <map>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The published Code 39 table in module form: 1 a bar module, 0 a space module, wide elements two
// modules wide, without the gap between characters.
const std::map<char, std::string> kPublished = {
    {'0', "101001101101"}, {'1', "110100101011"}, {'2', "101100101011"}, {'3', "110110010101"}, {'7', "101001011011"}, {'9', "101100101101"},
    {'A', "110101001011"}, {'M', "110110101001"}, {'Q', "101010110011"}, {'U', "110010101011"},
    {'Z', "100110110101"}, {'-', "100101011011"}, {'.', "110010101101"}, {' ', "100110101101"},
    {'$', "100100100101"}, {'/', "100100101001"}, {'+', "100101001001"}, {'%', "101001001001"},
    {'*', "100101101101"},
};

std::string modulesOf(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < 9 && i < pattern.size(); ++i) out += std::string(pattern[i] == 'w' ? 2 : 1, i % 2 == 0 ? '1' : '0');
  return out;
}

// A device of a given resolution that keeps every pixel set.
class CGridSurface : public CBarcodeSurface {
 public:
  explicit CGridSurface(int dpi) : m_nDpi(dpi) {}
  int LogPixelsX() const override { return m_nDpi; }
  int LogPixelsY() const override { return m_nDpi; }
  void SetPixelV(int x, int y, bool black) override {
    ++writes;
    pixels[{x, y}] = black;
  }
  // Runs of one row from x0 on: widths of alternating bars and spaces, starting with a bar.
  std::vector<int> Runs(int x0, int y) const {
    std::vector<int> runs;
    bool last = false;
    for (int x = x0;; ++x) {
      auto it = pixels.find({x, y});
      if (it == pixels.end()) break;
      if (runs.empty() || it->second != last) {
        runs.push_back(0);
        last = it->second;
      }
      ++runs.back();
    }
    return runs;
  }
  int writes = 0;
  std::map<std::pair<int, int>, bool> pixels;

 private:
  int m_nDpi;
};

// Reads the characters of a symbol from its element widths with the published table.
std::string decode(const std::vector<int>& runs, int narrow) {
  std::map<std::string, char> byModules;
  for (const auto& [c, m] : kPublished) byModules[m] = c;
  std::string out;
  for (size_t i = 0; i + 9 <= runs.size(); i += 10) {
    std::string modules;
    for (size_t k = 0; k < 9; ++k) modules += std::string(runs[i + k] > narrow ? 2 : 1, k % 2 == 0 ? '1' : '0');
    auto it = byModules.find(modules);
    out += it != byModules.end() ? it->second : '?';
  }
  return out;
}

}  // namespace

TEST(Code39, PatternsAreThePublishedOnes) {
  for (const auto& [c, modules] : kPublished) {
    const std::string p = CBarcode39::GetPattern(c);
    ASSERT_EQ(p.size(), 10u) << c;
    EXPECT_EQ(modulesOf(p), modules) << c;
    EXPECT_EQ(p[9], 'n') << "a narrow gap follows " << c;
  }
  EXPECT_EQ(CBarcode39::GetPattern('*'), "nwnnwnwnnn");
  for (char c : {'a', 'z', '#', '\0', static_cast<char>(0xAA)})
    EXPECT_EQ(CBarcode39::GetPattern(c), "") << static_cast<int>(c);
}

TEST(Code39, SizesFollowTheResolution) {
  struct Case {
    int dpi;
    std::string text;
    int narrow, wide, height, width;
  };
  const Case cases[] = {
      {300, "000123", 2, 6, 75, 256},
      {600, "000123", 4, 12, 150, 512},
      {300, "", 2, 6, 75, 64},
      {96, "A", 1, 3, 24, 48},
  };
  for (const Case& c : cases) {
    CGridSurface dc(c.dpi);
    CBarcode39 code;
    code.Init(c.text, 0.25, 0.006, &dc, 0, 0, 3.0);
    EXPECT_EQ(code.GetNarrow(), c.narrow) << c.dpi;
    EXPECT_EQ(code.GetWide(), c.wide) << c.dpi;
    EXPECT_EQ(code.GetHeight(), c.height) << c.dpi;
    EXPECT_EQ(code.GetWidth(), c.width) << c.dpi << " " << c.text;
  }
}

TEST(Code39, DrawnSymbolReadsBack) {
  CGridSurface dc(300);
  gDrawBarcode39("000123", 0.25, 0.006, &dc, 10, 20, 3.0, nullptr);
  const std::vector<int> runs = dc.Runs(10, 20);
  EXPECT_EQ(decode(runs, 2), "*000123*");
  int drawn = 0;
  for (int r : runs) drawn += r;
  EXPECT_EQ(drawn, 256);
  // Every row of the bar height is the same, and nothing lies outside it.
  EXPECT_EQ(dc.Runs(10, 20 + 74), runs);
  EXPECT_TRUE(dc.Runs(10, 19).empty());
  EXPECT_TRUE(dc.Runs(10, 20 + 75).empty());
  EXPECT_EQ(dc.writes, 256 * 75);
}

TEST(Code39, LowerCaseIsLeftOutButCounted) {
  CGridSurface dc(300);
  int size[2] = {};
  gDrawBarcode39("1a2", 0.25, 0.006, &dc, 0, 0, 3.0, size);
  EXPECT_EQ(size[0], 5 * 32);
  EXPECT_EQ(size[1], 75);
  EXPECT_EQ(dc.writes, 0) << "a size query draws nothing";
  gDrawBarcode39("1a2", 0.25, 0.006, &dc, 0, 0, 3.0, nullptr);
  const std::vector<int> runs = dc.Runs(0, 0);
  EXPECT_EQ(decode(runs, 2), "*12*");
  int drawn = 0;
  for (int r : runs) drawn += r;
  EXPECT_EQ(drawn, 4 * 32);
}

TEST(BarcodeWidths, OtherSymbologies) {
  // A class of the base for the width rules of the symbologies that have no drawing.
  class CWidthOnly : public CBarcode {
   public:
    using CBarcode::CBarcode;
    void Draw() override {}
    void CopyToClipboard() override {}

   protected:
    void DrawPattern(const std::string&) override {}
  };
  struct Case {
    int symbology;
    const char* text;
    int width;  // narrow 2, wide 6
  };
  const Case cases[] = {
      {BarcodeSymbology::kCodabar, "A12$", (3 * 6 + 5 * 2) + 3 * (2 * 6 + 6 * 2)},
      {BarcodeSymbology::kCodabar, "x", 0},
      {BarcodeSymbology::kInterleaved2of5, "1234", 6 * 2 + 6 + 4 * (2 * 6 + 3 * 2)},
      {BarcodeSymbology::kCode128, "123", 2 * (11 * 3 + 35)},
      {BarcodeSymbology::kCode93, "123", 2 * (9 * 3 + 37)},
      {1, "123", 0},
  };
  CGridSurface dc(300);
  for (const Case& c : cases) {
    CWidthOnly code(c.symbology);
    code.Init(c.text, 0.25, 0.006, &dc, 0, 0, 3.0);
    EXPECT_EQ(code.GetWidth(), c.width) << c.symbology << " " << c.text;
  }
}

TEST(Code39, ClipboardGetsTheSymbolAlone) {
  CGridSurface dc(300);
  CBarcode39 code;
  code.Init("000123", 0.25, 0.006, &dc, 500, 600, 3.0);
  code.CopyToClipboard();
  EXPECT_EQ(dc.writes, 0) << "the device itself is not drawn on";
  const QImage picture = QGuiApplication::clipboard()->image();
  ASSERT_EQ(picture.size(), QSize(256, 75));
  std::vector<int> runs;
  bool last = false;
  for (int x = 0; x < picture.width(); ++x) {
    const bool black = qGray(picture.pixel(x, 40)) < 128;
    if (runs.empty() || black != last) {
      runs.push_back(0);
      last = black;
    }
    ++runs.back();
  }
  EXPECT_EQ(decode(runs, 2), "*000123*");
}
