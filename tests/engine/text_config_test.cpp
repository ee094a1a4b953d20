#include "engine/text_config.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ParametersDev, LinesGiveRecords) {
  struct {
    const char* line;
    WORD address, type, access;
    const char* name;
    WORD log;
  } rows[] = {
      {"PARAM=Temp ADDRESS=700 TYPE=FLOAT ACCESS=RW LOG=1", 700, 0, 1, "Temp", 1},
      {"PARAM=Cnt TYPE=ULONG ADDRESS=120", 120, 1, 0, "Cnt", 0},
      {"PARAM=Ofs LOG=1 ACCESS=RW TYPE=SLONG ADDRESS=1500", 1500, 2, 1, "Ofs", 1},
      // Anything but the exact words reads as the zero of its field.
      {"PARAM=Low TYPE=float ACCESS=rw LOG=2 ADDRESS=5", 5, 0, 0, "Low", 0},
      {"PARAM=Junk ADDRESS=abc TYPE=DOUBLE LOG=11", 0, 0, 0, "Junk", 0},
      // Unknown keys and empty fields between double blanks are ignored.
      {"PARAM=X  COLOR=red ADDRESS=12  LOG=1", 12, 0, 0, "X", 1},
      {"PARAM=", 0, 0, 0, "", 0},
  };
  for (const auto& r : rows) {
    std::vector<DevParam> table;
    std::vector<std::string> refusals;
    gParseParametersDev(std::string(r.line) + "\r\n", table, refusals);
    ASSERT_EQ(table.size(), 1u) << r.line;
    EXPECT_THAT(refusals, IsEmpty()) << r.line;
    const DevParam& p = table[0];
    EXPECT_EQ(p.address, r.address) << r.line;
    EXPECT_EQ(p.type, r.type) << r.line;
    EXPECT_EQ(p.access, r.access) << r.line;
    EXPECT_EQ(p.name, r.name) << r.line;
    EXPECT_EQ(p.log, r.log) << r.line;
  }
}

TEST(SetRegistersMap, LinesGivePresets) {
  struct {
    const char* line;
    WORD address;
    const char* name;
    const char* hex;
    int min, max, middle;
  } rows[] = {
      {"PARAM=Reset ADDRESS=690 HEXREGISTERS=1 MIN=0 MAX=10", 690, "Reset", "0001", 0, 10, 5},
      {"PARAM=P ADDRESS=500 HEXREGISTERS=ABCDE", 500, "P", "000ABCDE", 0, 255, 127},
      {"PARAM=Q HEXREGISTERS=00010002 ADDRESS=500 MAX=7 MIN=3", 500, "Q", "00010002", 3, 7, 5},
      {"PARAM=Neg ADDRESS=1 HEXREGISTERS=ff MIN=-10 MAX=-3", 1, "Neg", "00ff", -10, -3, -7},
      // The middle of the widest range, which overflows when computed in an int.
      {"PARAM=W ADDRESS=1 HEXREGISTERS=0 MIN=-2147483648 MAX=2147483647", 1, "W", "0000",
       -2147483647 - 1, 2147483647, -1},
      // The last register of the image takes one register.
      {"PARAM=End ADDRESS=1001 HEXREGISTERS=1234", 1001, "End", "1234", 0, 255, 127},
      // 16 registers, what one request carries.
      {"PARAM=Full ADDRESS=0 HEXREGISTERS="
       "1111222233334444555566667777888899990000AAAABBBBCCCCDDDDEEEEFFFF",
       0, "Full", "1111222233334444555566667777888899990000AAAABBBBCCCCDDDDEEEEFFFF", 0, 255, 127},
  };
  for (const auto& r : rows) {
    std::vector<RegistersPreset> table;
    std::vector<std::string> refusals;
    gParseSetRegistersMap(r.line, table, refusals);
    ASSERT_EQ(table.size(), 1u) << r.line << (refusals.empty() ? "" : refusals[0]);
    const RegistersPreset& p = table[0];
    EXPECT_EQ(p.address, r.address) << r.line;
    EXPECT_EQ(p.name, r.name) << r.line;
    EXPECT_EQ(p.hex, r.hex) << r.line;
    EXPECT_EQ(p.min, r.min) << r.line;
    EXPECT_EQ(p.max, r.max) << r.line;
    EXPECT_EQ(p.middle, r.middle) << r.line;
  }
}

// What could make the engine read or write past its image, or send the meter a request it
// cannot carry, is refused at load with a text naming the line.
TEST(TextConfig, EntriesThatCannotBeUsedAreRefusedWithAText) {
  struct {
    bool preset;
    const char* line;
    const char* why;
  } rows[] = {
      {false, "PARAM=A ADDRESS=1001", "регистры 1001-1002 выходят за конец образа регистров"},
      {false, "PARAM=A ADDRESS=-1", "неверный адрес регистра -1"},
      {false, "PARAM=A ADDRESS=65535", "неверный адрес регистра 65535"},
      {false, "PARAM=A ADDRESS=70000", "неверный адрес регистра 70000"},
      // The largest address atoi gives, and one it clamps to it: the range check must not wrap.
      {false, "PARAM=A ADDRESS=2147483647", "неверный адрес регистра 2147483647"},
      {false, "PARAM=A ADDRESS=99999999999", "неверный адрес регистра 2147483647"},
      {true, "PARAM=B ADDRESS=1000 HEXREGISTERS=000100020003", "регистры 1000-1002 вне образа"},
      {true, "PARAM=B ADDRESS=1002 HEXREGISTERS=0001", "регистры 1002-1002 вне образа"},
      {true, "PARAM=B ADDRESS=-4 HEXREGISTERS=0001", "неверный адрес регистра -4"},
      {true, "PARAM=B ADDRESS=2147483647 HEXREGISTERS=00010002",
       "регистры 2147483647-2147483648 вне образа"},
      {true, "PARAM=B ADDRESS=5 HEXREGISTERS=12G4", "не шестнадцатеричные цифры"},
      {true, "PARAM=B ADDRESS=5 HEXREGISTERS=0x12", "не шестнадцатеричные цифры"},
      {true, "PARAM=B ADDRESS=5 HEXREGISTERS=-1", "не шестнадцатеричные цифры"},
      {true, "PARAM=B ADDRESS=5", "не заданы значения регистров"},
      {true, "PARAM=B ADDRESS=5 HEXREGISTERS=", "не заданы значения регистров"},
      {true,
       "PARAM=B ADDRESS=5 "
       "HEXREGISTERS=11112222333344445555666677778888999900001111222233334444555566667",
       "длиннее 64 цифр"},
  };
  for (const auto& r : rows) {
    const std::string text = std::string("PARAM=ok ADDRESS=10 HEXREGISTERS=1\r\n") + r.line + "\r\n";
    std::vector<std::string> refusals;
    size_t records = 0;
    if (r.preset) {
      std::vector<RegistersPreset> table;
      gParseSetRegistersMap(text, table, refusals);
      records = table.size();
    } else {
      std::vector<DevParam> table;
      gParseParametersDev(text, table, refusals);
      records = table.size();
    }
    EXPECT_EQ(records, 1u) << r.line << ": only the good line is taken";
    ASSERT_EQ(refusals.size(), 1u) << r.line;
    EXPECT_THAT(refusals[0], HasSubstr(r.preset ? "SetRegistersMap.txt, строка 2: "
                                                : "ParametersDev.txt, строка 2: "))
        << r.line;
    EXPECT_THAT(refusals[0], HasSubstr(r.why)) << r.line;
  }
}

// Registers above the image are the engine's to keep apart; the image's edges are taken.
TEST(ParametersDev, AddressesAroundTheImageEnd) {
  std::vector<DevParam> table;
  std::vector<std::string> refusals;
  gParseParametersDev("PARAM=a ADDRESS=0\r\nPARAM=b ADDRESS=1000\r\nPARAM=c ADDRESS=1002\r\n"
                      "PARAM=d ADDRESS=65534\r\n",
                      table, refusals);
  EXPECT_THAT(refusals, IsEmpty());
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[2].address, 1002);
  EXPECT_EQ(table[3].address, 65534);
}

TEST(TextConfig, LineEndsAndLinesWithoutTheKey) {
  struct {
    const char* name;
    const char* text;
    std::vector<WORD> addresses;
  } rows[] = {
      {"last line without CR LF", "PARAM=a ADDRESS=1\r\nPARAM=b ADDRESS=2", {1, 2}},
      {"LF alone", "PARAM=a ADDRESS=1\nPARAM=b ADDRESS=2\n", {1, 2}},
      {"other lines skipped", "; list\r\n PARAM=x ADDRESS=9\r\n\r\nparam=y\r\nPARAM=c ADDRESS=3\r\n",
       {3}},
      {"empty text", "", {}},
  };
  for (const auto& r : rows) {
    std::vector<DevParam> devParams;
    std::vector<std::string> refusals;
    gParseParametersDev(r.text, devParams, refusals);
    std::vector<WORD> got;
    for (const DevParam& p : devParams) got.push_back(p.address);
    EXPECT_EQ(got, r.addresses) << r.name;
    EXPECT_THAT(refusals, IsEmpty()) << r.name;
  }
}

TEST(TextConfig, NamesAreCutToTheirFieldsWithoutSplittingALetter) {
  const std::string cyrillic40 =
      "ДлинноеИмяПараметраКотороеНеВлезаетВПоле";  // 40 letters
  ASSERT_EQ(cyrillic40.size(), 80u);
  std::vector<DevParam> devParams;
  std::vector<RegistersPreset> presets;
  std::vector<std::string> refusals;
  gParseParametersDev("PARAM=" + cyrillic40 + " ADDRESS=5", devParams, refusals);
  ASSERT_EQ(devParams.size(), 1u);
  EXPECT_EQ(devParams[0].name, cyrillic40.substr(0, 62)) << "31 letters of two bytes each";

  const std::string long100(100, 'n');
  gParseSetRegistersMap("PARAM=" + long100 + " ADDRESS=5 HEXREGISTERS=1", presets, refusals);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, std::string(95, 'n'));
  EXPECT_THAT(refusals, IsEmpty());
}

TEST(TextConfig, AHundredRecordsAtMost) {
  std::string devText;
  std::string presetText;
  for (int i = 0; i < 103; ++i) {
    devText += "PARAM=p" + std::to_string(i) + " ADDRESS=" + std::to_string(i) + "\r\n";
    presetText += "PARAM=p" + std::to_string(i) + " ADDRESS=" + std::to_string(i) +
                  " HEXREGISTERS=1\r\n";
  }
  std::vector<DevParam> devParams;
  std::vector<RegistersPreset> presets;
  std::vector<std::string> devRefusals;
  std::vector<std::string> presetRefusals;
  gParseParametersDev(devText, devParams, devRefusals);
  gParseSetRegistersMap(presetText, presets, presetRefusals);
  ASSERT_EQ(devParams.size(), 100u);
  ASSERT_EQ(presets.size(), 100u);
  EXPECT_EQ(devParams.back().name, "p99");
  EXPECT_EQ(presets.back().name, "p99");
  ASSERT_EQ(devRefusals.size(), 3u);
  EXPECT_THAT(devRefusals[0], HasSubstr("строка 101: больше 100 записей"));
  ASSERT_EQ(presetRefusals.size(), 3u);
  EXPECT_THAT(presetRefusals[2], HasSubstr("строка 103: больше 100 записей"));
}

TEST(Parameters, PerformerListsInFileOrder) {
  PerformerLists lists;
  lists.m_Upakovka.push_back("left from before");
  gParseParameters(
      "INGENEER_OTK=Петров П.П.\r\n"
      "ISPOLNITEL=Иванов И.И.\r\n"
      "DATA_BASE_IP=10.0.0.1\r\n"
      "ISPOLNITEL=Сидоров С.С.\r\n"
      " POVERITEL=not at the start\r\n"
      "POVERITEL=Кузнецов\r\n"
      "Versions 1.2\r\n"
      "ISPOLNITEL=Last Line",
      lists);
  EXPECT_THAT(lists.m_IngeneerOtk, ElementsAre("Петров П.П."));
  EXPECT_THAT(lists.m_Ispolnitel, ElementsAre("Иванов И.И.", "Сидоров С.С.", "Last Line"));
  EXPECT_THAT(lists.m_Poveritel, ElementsAre("Кузнецов"));
  EXPECT_THAT(lists.m_Upakovka, IsEmpty());
}

// The files beside the program, as the Windows program's users keep them: Windows-1251.
class TextConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "q8_text_config_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_Folder); }
  void Write(const char* name, const std::string& bytes) {
    std::ofstream(m_Folder + "/" + name, std::ios::binary) << bytes;
  }

  std::string m_Folder;
};

TEST_F(TextConfigFiles, ReadsWindows1251Files) {
  // "Расход" and "Иванов И.И." in Windows-1251.
  Write(kParametersDevFile, "PARAM=\xD0\xE0\xF1\xF5\xEE\xE4 ADDRESS=700 TYPE=FLOAT ACCESS=RW LOG=1\r\n");
  Write(kSetRegistersMapFile, "PARAM=\xD0\xE0\xF1\xF5\xEE\xE4 ADDRESS=690 HEXREGISTERS=1\r\n");
  Write(kParametersFile, "ISPOLNITEL=\xC8\xE2\xE0\xED\xEE\xE2 \xC8.\xC8.\r\n");
  std::vector<DevParam> devParams;
  std::vector<RegistersPreset> presets;
  std::vector<std::string> refusals;
  PerformerLists lists;
  gReadParametersDevFile(m_Folder, devParams, refusals);
  gReadSetRegistersMapFile(m_Folder, presets, refusals);
  gReadParametersFile(m_Folder, lists);
  ASSERT_EQ(devParams.size(), 1u);
  EXPECT_EQ(devParams[0].name, "Расход");
  EXPECT_EQ(devParams[0].address, 700);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "Расход");
  EXPECT_THAT(lists.m_Ispolnitel, ElementsAre("Иванов И.И."));
  EXPECT_THAT(refusals, IsEmpty());
}

TEST_F(TextConfigFiles, MissingFilesGiveEmptyTables) {
  std::vector<DevParam> devParams(3);
  std::vector<RegistersPreset> presets(3);
  std::vector<std::string> refusals;
  PerformerLists lists;
  lists.m_Poveritel.push_back("x");
  gReadParametersDevFile(m_Folder, devParams, refusals);
  gReadSetRegistersMapFile(m_Folder, presets, refusals);
  gReadParametersFile(m_Folder, lists);
  EXPECT_THAT(devParams, IsEmpty());
  EXPECT_THAT(presets, IsEmpty());
  EXPECT_THAT(lists.m_Poveritel, IsEmpty());
  EXPECT_THAT(refusals, IsEmpty());
}

}  // namespace
