// Base-parameter set files as the factory writes them, and the parameter list the group write
// sends for a set.

#include "pages/plain/base_param_set.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/message_box_host.h"
#include "common/text_file.h"

namespace {

struct Flags {
  int du, gmax, f1, f2, weight, zone;
};
Flags flagsOf(const BaseParamSet& s) { return {s.bDU, s.bGMAX, s.bF1, s.bF2, s.bIMPULSE_WEIGHT, s.bZONE}; }
bool operator==(const Flags& a, const Flags& b) {
  return a.du == b.du && a.gmax == b.gmax && a.f1 == b.f1 && a.f2 == b.f2 && a.weight == b.weight && a.zone == b.zone;
}

class CRecordingHost : public CMessageBoxHost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    texts.push_back(text);
    captions.push_back(caption);
    types.push_back(type);
    return IDOK;
  }
  std::vector<std::string> texts, captions;
  std::vector<UINT> types;
};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(BaseParamSetFile, LinesAndKeys) {
  struct Case {
    const char* name;
    std::string text;
    int du, gmax, f1, f2;
    float weight, zone;
    Flags flags;
  };
  const Case cases[] = {
      {"every key, CR LF", "DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n", 50, 20, 96, 32,
       0.1f, 0.05f, {1, 1, 1, 1, 1, 1}},
      {"no line end after the last line", "ZONE=0.05\r\nF2=32", 0, 0, 0, 32, 0, 0.05f, {0, 0, 0, 1, 0, 1}},
      // A bare LF does not end a line: the whole text is one line that starts with DU=.
      {"bare LF ends", "DU=50\nGMAX=20\nF1=96\n", 50, 0, 0, 0, 0, 0, {1, 0, 0, 0, 0, 0}},
      {"blank before the key, lower case", " DU=50\r\ndu=50\r\nGmax=3\r\n", 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"the last line of a key wins", "DU=50\r\nDU=80\r\n", 80, 0, 0, 0, 0, 0, {1, 0, 0, 0, 0, 0}},
      {"numbers end at junk", "DU= 32mm\r\nIMPULSE_WEIGHT=2.5e1x\r\nGMAX=abc\r\n", 32, 0, 0, 0, 25.0f, 0,
       {1, 1, 0, 0, 1, 0}},
      {"CR inside a line is dropped", "GMAX=1\r2\r\n", 0, 12, 0, 0, 0, 0, {0, 1, 0, 0, 0, 0}},
      {"negative and zero values still count as given", "F1=0\r\nF2=-3\r\n", 0, 0, 0, -3, 0, 0, {0, 0, 1, 1, 0, 0}},
      {"other lines", "[SET]\r\nNAME=x\r\n\r\n", 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BaseParamSet s;
    s.name = "stale";
    s.DU = 99;
    s.bZONE = 1;
    gParseBaseParamSet(c.text, s);
    EXPECT_EQ(s.name, "") << c.name;
    EXPECT_EQ(s.DU, c.du) << c.name;
    EXPECT_EQ(s.GMAX, c.gmax) << c.name;
    EXPECT_EQ(s.F1, c.f1) << c.name;
    EXPECT_EQ(s.F2, c.f2) << c.name;
    EXPECT_FLOAT_EQ(s.IMPULSE_WEIGHT, c.weight) << c.name;
    EXPECT_FLOAT_EQ(s.ZONE, c.zone) << c.name;
    EXPECT_TRUE(flagsOf(s) == c.flags) << c.name;
  }
}

TEST(BaseParamSetFile, FolderListingAndUnreadableFiles) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  writeFile(folder + "/b.bin", "DU=80\r\n");
  writeFile(folder + "/A.BIN", "DU=15\r\n");
  writeFile(folder + "/notes.txt", "DU=20\r\n");
  writeFile(folder + "/bin", "DU=20\r\n");
  mkdir((folder + "/dir.bin").c_str(), 0755);
  EXPECT_EQ(gListBaseParamSetFiles(folder), (std::vector<std::string>{"A.BIN", "b.bin"}));

  const std::string old = g_strAppFolder;
  g_strAppFolder = folder;
  std::vector<BaseParamSet> sets(3);
  CRecordingHost host;
  gLoadBaseParamSets(sets, &host);
  g_strAppFolder = old;
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].name, "A.BIN");
  EXPECT_EQ(sets[0].DU, 15);
  EXPECT_EQ(sets[1].name, "b.bin");
  EXPECT_EQ(sets[1].DU, 80);
  EXPECT_TRUE(host.texts.empty());

  BaseParamSet kept;
  kept.DU = 7;
  EXPECT_EQ(gReadBaseParamSetFile(folder + "/missing.bin", &kept, &host), FALSE);
  EXPECT_EQ(kept.DU, 7) << "a file that cannot be read changes nothing";
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_EQ(host.captions[0], "Информация");
  EXPECT_EQ(host.types[0], static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_FALSE(host.texts[0].empty());
  EXPECT_EQ(gReadBaseParamSetFile(folder + "/missing.bin", &kept, nullptr), FALSE) << "no parent, no box";
  EXPECT_EQ(host.texts.size(), 1u);
}

TEST(BaseParamSetRows, NamesValuesAndMissingKeys) {
  BaseParamSet full;
  gParseBaseParamSet("DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n", full);
  const std::vector<std::pair<std::string, std::string>> fullRows = {
      {"Диаметр условный (мм)", "50"},
      {"Максимальный расход (м3/ч)", "20"},
      {"Вес импульса (л/имп.)", "0.1"},
      {"Режим выхода F1", "Реверсный режим (прям.сигнал)"},
      {"Режим выхода F2", "Измер.прям.потока (прям.сигнал)"},
      {"Порог чувствительности (м3/ч)", "0.05"},
  };
  EXPECT_EQ(gBaseParamSetRows(full, gNamedValueTables()), fullRows);

  BaseParamSet odd;
  gParseBaseParamSet("DU=51\r\nF1=7\r\n", odd);
  const std::vector<std::pair<std::string, std::string>> oddRows = {
      {"Диаметр условный (мм)", "unknown value"}, {"Максимальный расход (м3/ч)", "---"},
      {"Вес импульса (л/имп.)", "---"},           {"Режим выхода F1", "unknown value"},
      {"Режим выхода F2", "---"},                 {"Порог чувствительности (м3/ч)", "---"},
  };
  EXPECT_EQ(gBaseParamSetRows(odd, gNamedValueTables()), oddRows);
}

TEST(GroupWriteList, WhatASetWrites) {
  struct Case {
    const char* name;
    std::string text;
    bool clock;
    std::vector<int> list;
    WORD pumpPeriod;
  };
  const std::vector<int> resets = {39, 24, 25, 26, 27, 28, 53};
  auto with = [&](std::vector<int> head) {
    head.insert(head.end(), resets.begin(), resets.end());
    return head;
  };
  const Case cases[] = {
      {"full set with the clock", "DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n", true,
       with({43, 41, 38, 40, 36, 34, 35, 42}), 60},
      {"without the clock the list begins with the serial number", "DU=15\r\n", false, with({41, 38}), 40},
      {"F1=0 is left out, F2=0 is written", "F1=0\r\nF2=0\r\n", false, with({41, 35}), 40},
      {"no diameter: the pump period of the smallest", "GMAX=5\r\n", false, with({41, 40}), 40},
      {"DN 40", "DU=40\r\n", false, with({41, 38}), 80},
      {"DN 32", "DU=32\r\n", false, with({41, 38}), 60},
      {"DN 80", "DU=80\r\n", false, with({41, 38}), 60},
      {"DN 150", "DU=150\r\n", false, with({41, 38}), 80},
  };
  for (const Case& c : cases) {
    GroupWriteInput in;
    gParseBaseParamSet(c.text, in.set);
    in.serial = 12345;
    in.clockPresent = c.clock;
    in.now = {2026, 12, 18, 23, 59, 7, 0};
    RegisterImage edit;
    EXPECT_EQ(gBuildGroupWriteList(in, edit), c.list) << c.name;
    EXPECT_EQ(edit.GetU16(544), c.pumpPeriod) << c.name;
    EXPECT_EQ(edit.GetU32(570), 12345u) << c.name;
    EXPECT_EQ(edit.GetU16(550), 32) << c.name;
  }
}

TEST(GroupWriteList, ValuesInTheEditImage) {
  GroupWriteInput in;
  gParseBaseParamSet("DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n", in.set);
  in.serial = 99999999;
  in.clockPresent = true;
  in.now = {2026, 12, 18, 23, 59, 7, 0};
  RegisterImage edit;
  gBuildGroupWriteList(in, edit);
  const BYTE clock[6] = {0x07, 0x59, 0x23, 0x18, 0x12, 0x26};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(edit.At(590)[i], clock[i]) << "clock byte " << i;
  EXPECT_EQ(edit.GetU32(570), 99999999u);
  EXPECT_EQ(edit.GetU16(540), 50);
  EXPECT_EQ(edit.GetU16(560), 20);
  EXPECT_FLOAT_EQ(edit.GetFloat(520), 0.1f);
  EXPECT_EQ(edit.GetU16(500), 96);
  EXPECT_EQ(edit.GetU16(510), 32);
  EXPECT_FLOAT_EQ(edit.GetFloat(580), 0.05f);
  const std::pair<int, float> points[] = {{300, 0.0f}, {310, 0.0f}, {320, 10.0f}, {330, 1000000.0f}, {400, 0.0f}};
  for (const auto& [reg, value] : points) EXPECT_FLOAT_EQ(edit.GetFloat(reg), value) << reg;
}
