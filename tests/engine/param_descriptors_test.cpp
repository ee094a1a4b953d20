/*
 * Checks the table that describes the meter's parameters, the byte image that holds its registers,
 * and the records built from meter data. The descriptor tests tie three things together: a
 * parameter's number is its row in the table, its offset is twice its register, and its bytes lie
 * inside the block read for it. The image tests follow a value from wire order through the
 * register swap to a typed read, and probe the last register. The record tests cover byte layout,
 * access by index and clearing. The descriptor table is shared by the tests, so rules that alter a
 * descriptor are applied to a copy.
 */
#include "engine/param_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/device_data.h"

namespace {

// A parameter's number equals its row, which lets the tests below index the table by number
// directly. The last known number is 53, so 54 is the first to give -1, as a negative number does.
TEST(ParamDescriptors, LookupByNumber) {
  struct {
    int number;
    int row;
    const char* name;
  } rows[] = {
      {0, 0, "Version struct"}, {10, 10, "Инерграл-"}, {33, 33, "Сет.адрес"},
      {53, 53, "Период накачки"}, {-1, -1, nullptr},   {54, -1, nullptr},
      {1000, -1, nullptr},
  };
  for (const auto& r : rows) {
    const int row = gFindParamDescriptor(r.number);
    EXPECT_EQ(row, r.row) << r.number;
    // An unknown number gives -1, which must not index the table; those rows carry a null name for
    // the same reason.
    if (row >= 0) {
      EXPECT_STREQ(gParamDescriptors[row].m_Name, r.name);
    }
  }
}

// A register where a block starts finds the single parameter there, never the block.
TEST(ParamDescriptors, LookupByRegisterSkipsTheBlocks) {
  struct {
    WORD reg;
    int number;
  } rows[] = {
      {0, 17},   {1, 18},    {100, 7},  {114, 12}, {200, 5},  {201, 6},  {300, 24}, {400, 28},
      {440, 33}, {500, 34},  {544, 53}, {690, 50}, {1000, 51}, {101, -1}, {39, -1},  {1001, -1},
      {65535, -1},
  };
  // Only the first register of a parameter matches: 100 gives parameter 7, while 101 starts
  // nothing and gives -1. Register 500 starts both block 4 and parameter 34, and the answer is 34.
  for (const auto& r : rows) EXPECT_EQ(gFindParamDescriptorByReg(r.reg), r.number) << "register " << r.reg;
}

TEST(ParamDescriptors, RowsAsTheMeterLaysThemOut) {
  struct {
    int number;
    int reg;
    int length;
    int type;
    int access;
    int function;
    const char* name;
  } rows[] = {
      {4, 500, 320, ParamValueType::kBlock, 0, 3, "Key struct"},
      {6, 201, 16, ParamValueType::kByteArray, 0, 3, "Авторизац."},
      {9, 104, 8, ParamValueType::kR8, 0, 4, "Интеграл+"},
      {16, 9, 4, ParamValueType::kUI4, 0, 4, "Коэф.b"},
      {22, 5, 2, ParamValueType::kUI2, 0, 4, "ПВ Х.Х"},
      {30, 411, 2, ParamValueType::kI2, 1, 3, "Коррекция часов"},
      {37, 530, 2, ParamValueType::kUI2, 4, 3, "Тест 500 Гц"},
      {41, 570, 4, ParamValueType::kUI4, 6, 3, "Серийный номер"},
      {43, 590, 6, ParamValueType::kByteArray, 2, 3, "Дата/время"},
      {51, 1000, 4, ParamValueType::kR4, 0, 4, "Ток катушки"},
  };
  for (const auto& r : rows) {
    const ParamDescriptor& d = gParamDescriptors[r.number];
    // Offsets and lengths are in bytes, two to a register: block 4 at register 500 has offset
    // 1000, and its 320 bytes cover registers 500 to 659.
    EXPECT_EQ(d.m_Offset, 2 * r.reg) << r.number;
    EXPECT_EQ(d.m_Length, r.length) << r.number;
    EXPECT_EQ(d.m_Type, r.type) << r.number;
    EXPECT_EQ(d.m_Access, r.access) << r.number;
    EXPECT_EQ(d.m_Function, r.function) << r.number;
    EXPECT_STREQ(d.m_Name, r.name);
  }
}

// Every single parameter lies inside the block that is read for it, and the read function of the
// block is its own; 50, 51 and 52 lie outside every block.
TEST(ParamDescriptors, SingleParametersLieInsideTheirBlocks) {
  struct {
    int block;
    std::vector<int> members;
  } blocks[] = {
      {0, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {1, {7, 8, 9, 10, 11, 12, 13}},
      {2, {24, 25, 26, 27}},
      {3, {28, 29, 30, 31, 32, 33}},
      {4, {34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 53}},
  };
  // The end is exclusive, so a parameter may finish exactly where its block does. Parameter 53 at
  // register 544 starts at byte 1088, within block 4's bytes 1000 to 1319.
  auto inside = [](const ParamDescriptor& p, const ParamDescriptor& b) {
    return p.m_Offset >= b.m_Offset && p.m_Offset + p.m_Length <= b.m_Offset + b.m_Length;
  };
  for (const auto& b : blocks) {
    const ParamDescriptor& block = gParamDescriptors[b.block];
    for (int m : b.members) {
      EXPECT_TRUE(inside(gParamDescriptors[m], block)) << m << " in block " << b.block;
      EXPECT_EQ(gParamDescriptors[m].m_Function, block.m_Function) << m;
    }
  }
  // Parameter 50 at register 690, for example, starts beyond block 4, whose last register is 659,
  // so reading the blocks does not bring it in.
  for (int outside : {50, 51, 52}) {
    for (const auto& b : blocks) EXPECT_FALSE(inside(gParamDescriptors[outside], gParamDescriptors[b.block])) << outside;
  }
  // This loop takes in the block rows too. Each must fit the image, and an odd offset would start
  // in the middle of a register.
  for (const ParamDescriptor& d : gParamDescriptors) {
    EXPECT_LE(d.m_Offset + d.m_Length, kRegisterImageSize) << d.m_Number;
    EXPECT_EQ(d.m_Offset % 2, 0) << d.m_Number;
  }
}

// The rule starts at firmware 0x30C: parameters 24 and 28 need only contact at 0x30B and contact
// plus key one version later. Their neighbours 23 and 29 keep their own levels.
TEST(ParamDescriptors, VersionRuleAddsTheKeyToCoefficients) {
  struct {
    WORD firmware;
    int number;
    int access;
  } rows[] = {
      {0x30B, 24, AccessLevel::kContact},
      {0x30B, 28, AccessLevel::kContact},
      {0x30C, 24, AccessLevel::kContact | AccessLevel::kKey},
      {0x30C, 28, AccessLevel::kContact | AccessLevel::kKey},
      {0x500, 27, AccessLevel::kContact | AccessLevel::kKey},
      {0x30C, 23, AccessLevel::kNone},
      {0x30C, 29, AccessLevel::kPassword},
      {0x30C, 38, AccessLevel::kContact | AccessLevel::kKey},
  };
  for (const auto& r : rows) {
    // The rule changes the descriptor it is given, so each row starts from a fresh copy; otherwise
    // a key added for one firmware would remain for the next row.
    ParamDescriptor copy = gParamDescriptors[r.number];
    gApplyVersionRules(&copy, r.firmware);
    EXPECT_EQ(copy.m_Access, r.access) << r.number << " at firmware " << std::hex << r.firmware;
  }
  EXPECT_EQ(gParamDescriptors[24].m_Access, AccessLevel::kContact) << "the table itself never changes";
}

// ---- register image and shared records ---------------------------------------------------------

// The meter's float 1.0 in registers 100 and 101 arrives as 00 00 3F 80 (low word first, each word
// high byte first) and reads as 1.0 once the registers are swapped.
TEST(RegisterImage, WireOrderToHostOrder) {
  struct {
    const char* name;
    int reg;
    std::vector<BYTE> wire;
    std::vector<BYTE> host;
  } rows[] = {
      {"float 1.0", 100, {0x00, 0x00, 0x3F, 0x80}, {0x00, 0x00, 0x80, 0x3F}},
      {"u32", 102, {0x56, 0x78, 0x12, 0x34}, {0x78, 0x56, 0x34, 0x12}},
      {"double 1.0", 104, {0, 0, 0, 0, 0, 0, 0x3F, 0xF0}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"i16 -2", 411, {0xFF, 0xFE}, {0xFE, 0xFF}},
  };
  // One image serves all rows. Their registers do not overlap, so the typed reads after the loop
  // still find every value.
  RegisterImage image;
  for (const auto& r : rows) {
    std::memcpy(image.At(r.reg), r.wire.data(), r.wire.size());
    // The count is in registers, not bytes: the eight bytes of the double make four.
    image.SwapRegisters(r.reg, static_cast<int>(r.wire.size() / 2));
    EXPECT_EQ(std::vector<BYTE>(image.At(r.reg), image.At(r.reg) + r.host.size()), r.host) << r.name;
  }
  EXPECT_EQ(image.GetFloat(100), 1.0f);
  // The wire bytes 56 78 12 34 become 78 56 34 12, which a little-endian host reads as 0x12345678.
  EXPECT_EQ(image.GetU32(102), 0x12345678u);
  EXPECT_EQ(image.GetDouble(104), 1.0);
  EXPECT_EQ(image.GetI16(411), -2);
  // Swapping is its own inverse: the copy for a write goes back to wire order.
  image.SwapRegisters(100, 2);
  EXPECT_EQ(std::vector<BYTE>(image.At(100), image.At(100) + 4), (std::vector<BYTE>{0x00, 0x00, 0x3F, 0x80}));
}

// Typed setters and getters work in host order, so no swap is needed between them. A 32-bit value
// takes two registers: 0xCAFEBABE at 570 leaves 0xBABE there and 0xCAFE in 571.
TEST(RegisterImage, TypedValuesRoundTripAndStayInside) {
  RegisterImage image;
  image.SetFloat(630, -12.5f);
  image.SetDouble(108, 1234.0625);
  image.SetU32(570, 0xCAFEBABE);
  image.SetI16(411, -300);
  image.SetU16(1001, 0xBEEF);
  EXPECT_EQ(image.GetFloat(630), -12.5f);
  EXPECT_EQ(image.GetDouble(108), 1234.0625);
  EXPECT_EQ(image.GetU32(570), 0xCAFEBABEu);
  EXPECT_EQ(image.GetU16(570), 0xBABE) << "lowest register holds the least significant word";
  EXPECT_EQ(image.GetI16(411), -300);
  EXPECT_EQ(image.GetU16(1001), 0xBEEF);

  // Values that would reach past register 1001 are neither read nor written.
  image.SetU32(1001, 0x11111111);
  // A double takes four registers, so one at 999 would end at 1002, one too far. Such a write is
  // dropped whole, not cut short.
  image.SetDouble(999, 1.0);
  EXPECT_EQ(image.GetU16(1001), 0xBEEF);
  // A read that does not fit gives zero, even though register 1001 itself holds 0xBEEF.
  EXPECT_EQ(image.GetU32(1001), 0u);
  EXPECT_EQ(image.GetDouble(1000), 0.0);
  EXPECT_EQ(image.GetU16(-1), 0);
  // Three registers from 1000 would also reach 1002, so none is swapped; otherwise 1001 would read
  // 0xEFBE.
  image.SwapRegisters(1000, 3);
  EXPECT_EQ(image.GetU16(1001), 0xBEEF);
}

// The length here is in bytes. Two whole pairs are exchanged and the fifth byte, having no
// partner, stays in place.
TEST(RegisterImage, SwapLeavesATrailingOddByte) {
  BYTE block[] = {1, 2, 3, 4, 5};
  gSwapRegisterBytes(block, 5);
  EXPECT_EQ(std::vector<BYTE>(block, block + 5), (std::vector<BYTE>{2, 1, 4, 3, 5}));
}

TEST(DeviceRecords, FileInfoFieldsAtTheirOffsets) {
  // Five 16-bit fields, low byte first: 40 00 is a record size of 64. Writing the fields back must
  // give the same bytes.
  const BYTE bytes[FileInfo::kSize] = {0x07, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0x00, 0x04, 0x00};
  const FileInfo f = FileInfo::FromBytes(bytes);
  EXPECT_EQ(f.m_Reserved, 7);
  EXPECT_EQ(f.m_Readable, kFileReadable);
  EXPECT_EQ(f.m_RecordCount, 3);
  EXPECT_EQ(f.m_RecordSize, 64);
  EXPECT_EQ(f.m_Kind, 4);
  BYTE back[FileInfo::kSize] = {};
  f.ToBytes(back);
  EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
}

// Each field holds its index plus one, so two fields exchanged in the order would show at once. An
// index past the last reads as 0.0.
TEST(DeviceRecords, SampleValuesInTheGraphsOrder) {
  SampleRecord s;
  s.m_Flow = 1;
  s.m_AdcCode = 2;
  s.m_RawFlow = 3;
  s.m_RawAdcCode = 4;
  s.m_CoilCurrent = 5;
  for (int i = 0; i < 4; ++i) s.m_RefFlow[i] = 6 + i;
  for (int kind = 0; kind < kSampleValueCount; ++kind) EXPECT_EQ(s.Value(kind), kind + 1) << kind;
  EXPECT_EQ(s.Value(kSampleValueCount), 0.0);
  SampleRecord t;
  for (int kind = 0; kind < kSampleValueCount; ++kind) t.SetValue(kind, s.Value(kind));
  for (int kind = 0; kind < kSampleValueCount; ++kind) EXPECT_EQ(t.Value(kind), s.Value(kind));
}

TEST(DeviceRecords, ClearForgetsTheMeter) {
  auto dev = std::make_unique<DeviceData>();
  std::strcpy(dev->m_Text, "МК-100");
  dev->m_Image.SetU16(1, 0x30C);
  dev->m_Files.push_back(FileInfo{});
  dev->Clear();
  EXPECT_EQ(dev->m_Text[0], '\0');
  EXPECT_EQ(dev->m_Image.GetU16(1), 0);
  EXPECT_TRUE(dev->m_Files.empty());

  auto history = std::make_unique<SampleHistory>();
  // The last sample in use is marked as well as the first, so a clear that only reset the count
  // would leave the flow of 3 behind.
  history->m_Samples[4999].m_Flow = 3;
  history->m_Samples[0].m_Rises[1] = 2;
  history->m_Count = 5000;
  history->Clear();
  EXPECT_EQ(history->m_Count, 0);
  EXPECT_EQ(history->m_Samples[4999].m_Flow, 0.0);
  EXPECT_EQ(history->m_Samples[0].m_Rises[1], 0);
}

}  // namespace
