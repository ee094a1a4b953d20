/*
 * Hands a meter model bare Modbus requests, with no framing or checksum, and checks the answer
 * bytes, the exception code or the state left behind. Small builders make the requests, the
 * fixture passes them to Process together with a log entry, and two converters turn register pairs
 * into floats and back. Each test starts with a fresh model, but inside a test the access level,
 * registers, exception rules and challenge carry over from one request to the next, so the order
 * of lines matters. Setters change the model directly, without a request.
 */
#include "tools/meter-sim/meter_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/checksums.h"

namespace {

using Bytes = std::vector<BYTE>;

// Start and count go out high byte first. For example, start 200 and count 11 with function 3 give
// 01 03 00 C8 00 0B.
Bytes ReadRequest(BYTE fn, WORD start, WORD count, BYTE address = 1) {
  Bytes b = {address, fn, 0, 0, 0, 0};
  gPutBe16(&b[2], start);
  gPutBe16(&b[4], count);
  return b;
}

// The byte count is a single byte, so it holds for at most 127 values; the longest list here, 124
// values, gives 248. Each value is sent high byte first.
Bytes WriteRequest(WORD start, const std::vector<WORD>& values, BYTE address = 1) {
  Bytes b = {address, 0x10, 0, 0, 0, 0, static_cast<BYTE>(2 * values.size())};
  gPutBe16(&b[2], start);
  gPutBe16(&b[4], static_cast<WORD>(values.size()));
  for (WORD v : values) {
    b.push_back(static_cast<BYTE>(v >> 8));
    b.push_back(static_cast<BYTE>(v & 0xFF));
  }
  return b;
}

// The 7 counts the bytes behind it: reference type 6 and three words for file, record and length,
// the length being in registers.
Bytes FileRequest(WORD file, WORD record, WORD length) {
  Bytes b = {1, 0x14, 7, 6, 0, 0, 0, 0, 0, 0};
  gPutBe16(&b[4], file);
  gPutBe16(&b[6], record);
  gPutBe16(&b[8], length);
  return b;
}

// The 16-byte authorization field as register values: byte 2k is the low byte of register 201+k.
std::vector<WORD> Field(const Bytes& bytes16) {
  // WriteRequest later sends each value high byte first, so the two bytes of each pair change
  // places on the wire. "secret" begins 73 65, which becomes the value 0x6573 and is sent as 65
  // 73.
  std::vector<WORD> w;
  for (int i = 0; i < 8; ++i) w.push_back(gGetLe16(&bytes16[2 * i]));
  w.push_back(0x1234);  // time stamp, low word
  w.push_back(0x6000);
  return w;
}

// The text may be at most 16 bytes, since memcpy copies its whole length into a 16-byte buffer.
// The zeros behind it end a shorter text.
Bytes PasswordField(const std::string& text) {
  Bytes b(16, 0);
  std::memcpy(b.data(), text.data(), text.size());
  return b;
}

class MeterModelTest : public ::testing::Test {
 protected:
  // The entry is reset first so that nothing from the previous request can be mistaken for the
  // result of this one. An empty vector means that the model gave no answer.
  Bytes Ask(const Bytes& request, bool lowFirst = false) {
    m_Entry = SimLogEntry{};
    return m_Model.Process(request, lowFirst, &m_Entry);
  }
  // Returns 0 for a normal answer, but also for no answer at all, so a 0 shows only that no
  // one-byte exception came back. In the two-byte form a[2] is the high byte of the code, so tests
  // of that form compare the whole answer instead.
  BYTE ExceptionOf(const Bytes& request) {
    Bytes a = Ask(request);
    return a.size() >= 3 && (a[1] & 0x80) ? a[2] : 0;
  }
  CMeterModel m_Model;
  SimLogEntry m_Entry;
};

TEST_F(MeterModelTest, RegisterZeroHoldsTheDeviceTypeHighByteFirst) {
  EXPECT_EQ(Ask(ReadRequest(4, 0, 1)), (Bytes{1, 4, 2, 0x17, 0x01}));
  EXPECT_EQ(Ask(ReadRequest(3, 0, 1)), (Bytes{1, 3, 2, 0x17, 0x01}));
  // The shared-memory channel takes register bytes as they stand in the program's image.
  EXPECT_EQ(Ask(ReadRequest(4, 0, 1), true), (Bytes{1, 4, 2, 0x01, 0x17}));
}

TEST_F(MeterModelTest, RefusesWhatTheMeterRefuses) {
  std::vector<WORD> tooMany(124, 0);
  // One register takes 2 data bytes, so a declared count of 4 contradicts the register count. The
  // other damaged request, below, changes the reference type from 6 to 7.
  Bytes badCount = WriteRequest(600, {1});
  badCount[6] = 4;
  Bytes badReference = FileRequest(1, 0, 5);
  badReference[3] = 7;
  // The two range rows differ in which end is wrong. Start 2000 is refused by itself with code 12,
  // while 1990 is a valid start whose 11 registers run up to 2000, which gives code 13.
  struct {
    const char* name;
    Bytes request;
    BYTE code;
  } rows[] = {
      {"function 6", {1, 0x06, 0, 0, 0, 1}, 1},
      {"read nothing", ReadRequest(3, 0, 0), 3},
      {"read 126 registers", ReadRequest(3, 0, 126), 10},
      {"write 124 registers", WriteRequest(1100, tooMany), 11},
      {"start past the space", ReadRequest(4, 2000, 1), 12},
      {"end past the space", ReadRequest(4, 1990, 11), 13},
      {"write the device type", WriteRequest(0, {0x1702}), 14},
      {"write the coil current", WriteRequest(1000, {0, 0}), 14},
      {"write ДУ without access", WriteRequest(540, {80}), 15},
      {"byte count disagrees", badCount, 3},
      {"file past the directory", FileRequest(6, 0, 5), 2},
      {"record past the file", FileRequest(1, 9, 32), 2},
      {"reference type 7", badReference, 3},
  };
  for (const auto& r : rows) EXPECT_EQ(ExceptionOf(r.request), r.code) << r.name;
  EXPECT_EQ(m_Model.Register(540), 50) << "a refused write changes nothing";
}

TEST_F(MeterModelTest, ExceptionRulesAnswerInEitherForm) {
  // The rule gives code 132 for function 4 on registers 100 to 117, in the two-byte form, for one
  // request. The second rule is bound to file 3 and uses the one-byte form.
  m_Model.AddException({132, 4, 100, 117, -1, true, 1});
  m_Model.AddException({9, 0x14, -1, -1, 3, false, -1});
  EXPECT_EQ(Ask(ReadRequest(4, 0, 1)), (Bytes{1, 4, 2, 0x17, 0x01})) << "outside the range";
  // The function comes back with its top bit set, 0x04 as 0x84, and the code follows as 00 84 hex,
  // high byte first. The read of register 0 before it lay outside the range and so did not use up
  // the rule.
  EXPECT_EQ(Ask(ReadRequest(4, 110, 4)), (Bytes{1, 0x84, 0, 132}));
  EXPECT_EQ(m_Entry.exception, 132);
  EXPECT_EQ(Ask(ReadRequest(4, 110, 4)).size(), 3u + 8) << "the rule was for one request";
  EXPECT_EQ(Ask(FileRequest(3, 1, 32)), (Bytes{1, 0x94, 9}));
  EXPECT_EQ(Ask(FileRequest(2, 1, 32))[1], 0x14);
}

TEST_F(MeterModelTest, EachParameterNeedsItsLevel) {
  // A level is a sum: password 1, key 2, contact 4. The level is compared as a number, so the key
  // alone (2) is enough where 1 is needed, while password and contact (5) fall short of 6.
  struct {
    const char* name;
    WORD firmware;
    WORD level;
    WORD reg;
    bool accepted;
  } rows[] = {
      {"Q1 with the contact, old firmware", 0x30B, 4, 300, true},
      {"Q1 with the contact, new firmware", 0x30C, 4, 300, false},
      {"Q1 with contact and key, new firmware", 0x30C, 6, 300, true},
      {"Сет.адрес with the key only (2 >= 1)", 0x30C, 2, 440, true},
      {"Сет.адрес with nothing", 0x30C, 0, 440, false},
      {"ДУ with password and contact (5 < 6)", 0x30C, 5, 540, false},
      {"ДУ with key and contact", 0x30C, 6, 540, true},
      {"a register no parameter guards", 0x30C, 0, 1500, true},
  };
  for (const auto& r : rows) {
    // One model serves all rows, so firmware and level are both set again before each write.
    // Register 1 holds the firmware word, which decides here whether the contact alone may change
    // Q1.
    m_Model.SetRegister(1, r.firmware);
    m_Model.SetAccessLevel(r.level);
    Bytes a = Ask(WriteRequest(r.reg, {0x4000, 0x0000}));
    // An accepted write echoes function 0x10; a refused one comes back as 0x90.
    EXPECT_EQ(a[1] == 0x10, r.accepted) << r.name;
  }
}

TEST_F(MeterModelTest, PasswordRaisesTheLevelAndAClearedFieldKeepsIt) {
  m_Model.SetPassword("secret");
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(PasswordField("wrong")))), 15);
  EXPECT_EQ(m_Model.AccessLevel(), 0);
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(PasswordField("secret")))), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 1);
  // An all-zero field is accepted without being checked as a password, and it neither raises nor
  // lowers the level.
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(Bytes(16, 0)))), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 1);
  EXPECT_EQ(Ask(ReadRequest(3, 200, 1)), (Bytes{1, 3, 2, 0, 1}));
  // The write of register 410 shows that the level gained by password really opens a guarded
  // parameter, not just that the level register reads 1.
  EXPECT_EQ(ExceptionOf(WriteRequest(410, {30})), 0);
  EXPECT_EQ(m_Model.Register(410), 30);
  // The rest of the field after the NUL is what the program's image held before.
  m_Model.SetAccessLevel(0);
  Bytes stale = PasswordField("secret");
  // "secret" fills bytes 0 to 5 and its NUL is byte 6, so byte 10 lies behind the end of the text
  // and must not affect the comparison.
  stale[10] = 0x77;
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(stale))), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 1);
}

// The program resets the access level by writing 0 to the level register; a write there never
// grants a level, and the contact stays what the hardware says.
TEST_F(MeterModelTest, LevelRegisterWriteOnlyGivesLevelsUp) {
  m_Model.SetPassword("secret");
  EXPECT_EQ(ExceptionOf(WriteRequest(200, {7})), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 0) << "writing 7 grants nothing";
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(PasswordField("secret")))), 0);
  // Password 1 and contact 4 add up to 5. Writing 0 then takes away the 1 and leaves the 4.
  m_Model.SetContactClosed(true);
  EXPECT_EQ(m_Model.AccessLevel(), 5);
  EXPECT_EQ(ExceptionOf(WriteRequest(200, {0})), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 4);
  EXPECT_EQ(Ask(ReadRequest(3, 200, 1)), (Bytes{1, 3, 2, 0, 4}));
}

TEST_F(MeterModelTest, KeyAnswerToTheChallengeIsTakenOnce) {
  // Eleven registers from 200 bring the level at a[3] and the authorization field from a[5] on;
  // its first eight registers are the challenge.
  Bytes a = Ask(ReadRequest(3, 200, 11));
  ASSERT_EQ(a.size(), 3u + 22);
  Bytes challenge(16);
  // Undoes the swap on the wire: each register is read high byte first and stored low byte first,
  // which is the byte order that Field expects when the answer is sent back.
  for (int i = 0; i < 8; ++i) gPutLe16(&challenge[2 * i], gGetBe16(&a[5 + 2 * i]));
  EXPECT_EQ(challenge, m_Model.LastChallenge());
  Bytes answer = challenge;
  gSimDefaultKeyTransform(answer.data());
  // A refused attempt does not use up the challenge, since the right answer is still accepted on
  // the next line.
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(challenge))), 15) << "the bare challenge";
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(answer))), 0);
  EXPECT_EQ(m_Model.AccessLevel(), 2);
  // The level is cleared so that the replay is judged without the rights gained by the first
  // answer. The challenge was spent when that answer was accepted.
  m_Model.SetAccessLevel(0);
  EXPECT_EQ(ExceptionOf(WriteRequest(201, Field(answer))), 15) << "a replayed answer";
  // A fresh read makes a fresh challenge.
  Ask(ReadRequest(3, 200, 11));
  EXPECT_NE(m_Model.LastChallenge(), challenge);
}

TEST_F(MeterModelTest, ContactClosesAndOpensBitFour) {
  // The contact shows in the level register as the value 4 as soon as it is set, with no password
  // or key involved.
  m_Model.SetContactClosed(true);
  EXPECT_EQ(Ask(ReadRequest(3, 200, 1)), (Bytes{1, 3, 2, 0, 4}));
  m_Model.SetContactClosed(false);
  EXPECT_EQ(Ask(ReadRequest(3, 200, 1)), (Bytes{1, 3, 2, 0, 0}));
}

// The index counts floats from the first register read, not registers. In a read from register
// 100, index 7 is registers 114 and 115, at bytes 31 to 34 of the answer.
float FloatAt(const Bytes& answer, int index) {
  // Two big-endian registers, the low word first.
  DWORD bits = gGetBe16(&answer[3 + 4 * index]) | (static_cast<DWORD>(gGetBe16(&answer[5 + 4 * index])) << 16);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Half 0 is the low word, which goes into the lower register. 2.0f is 0x40000000, so its halves
// are 0x0000 and 0x4000.
WORD Word(float f, int half) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  return static_cast<WORD>(half == 0 ? bits & 0xFFFF : bits >> 16);
}

TEST_F(MeterModelTest, CalibrationWritesRecomputeTheCoefficients) {
  // With firmware 0x30B the contact level 4 is enough for the calibration points; from 0x30C on,
  // Q1 would be refused.
  m_Model.SetRegister(1, 0x30B);
  m_Model.SetAccessLevel(4);
  // Q1 2 at U1 20000, Q2 12 at U2 120000: K = 10 / 100000, zero flow at code 0.
  for (auto [reg, value] : {std::pair<WORD, float>{300, 2.0f}, {310, 20000.0f}, {320, 12.0f}, {330, 120000.0f}})
    ASSERT_EQ(ExceptionOf(WriteRequest(reg, {Word(value, 0), Word(value, 1)})), 0) << reg;
  // K is in registers 7 and 8 and the zero-flow code in 9 and 10, so the code starts at byte 7 of
  // the answer.
  Bytes k = Ask(ReadRequest(4, 7, 4));
  EXPECT_FLOAT_EQ(FloatAt(k, 0), 1e-4f);
  EXPECT_EQ(gGetBe16(&k[7]), 0);
  // Q1 moved: K = 11 / 100000 and the line crosses zero flow at code 20000 - 1 / K.
  ASSERT_EQ(ExceptionOf(WriteRequest(300, {Word(1.0f, 0), Word(1.0f, 1)})), 0);
  k = Ask(ReadRequest(4, 7, 4));
  EXPECT_FLOAT_EQ(FloatAt(k, 0), 11.0f / 100000.0f);
  // 1 / 0.00011 is about 9090.9, and 20000 less that is 10909.09, held as the whole number 10909.
  EXPECT_EQ(gGetBe16(&k[7]) | (gGetBe16(&k[9]) << 16), 10909);
}

TEST_F(MeterModelTest, ReadingsChangeFromPollToPollUnlessFrozen) {
  Bytes first = Ask(ReadRequest(4, 100, 18));
  Bytes second = Ask(ReadRequest(4, 100, 18));
  EXPECT_NE(FloatAt(first, 7), FloatAt(second, 7)) << "ADC code";
  EXPECT_NE(FloatAt(first, 0), FloatAt(second, 0)) << "flow";
  // Flow follows the ADC code through the coefficients: K (1e-4) x code.
  EXPECT_NEAR(FloatAt(second, 0), FloatAt(second, 7) * 1e-4f, 1e-3);
  // Each read of registers 102 and 103 takes the next word of the list, so the fourth read is back
  // at the first word.
  m_Model.SetErrorWordCycle({0, 0x0004, 0x0100});
  std::vector<DWORD> errors;
  for (int i = 0; i < 4; ++i) {
    Bytes r = Ask(ReadRequest(4, 102, 2));
    errors.push_back(gGetBe16(&r[3]) | (static_cast<DWORD>(gGetBe16(&r[5])) << 16));
  }
  EXPECT_EQ(errors, (std::vector<DWORD>{0, 0x0004, 0x0100, 0}));
  m_Model.SetReadingsFrozen(true);
  // Both polls come after the freeze, and the whole answers must match, not just flow and code.
  Bytes a = Ask(ReadRequest(4, 100, 18));
  EXPECT_EQ(Ask(ReadRequest(4, 100, 18)), a);
}

TEST_F(MeterModelTest, ClockKeepsTheTimeItWasSetTo) {
  m_Model.SetAccessLevel(2);
  // BCD second, minute, hour, day, month, year - 2000, low byte first in each register:
  // 02.01.2030 03:04:05.
  ASSERT_EQ(ExceptionOf(WriteRequest(590, {0x0405, 0x0203, 0x3001})), 0);
  Bytes a = Ask(ReadRequest(3, 590, 3));
  ASSERT_EQ(a.size(), 9u);
  // The high byte of register 590 is the minute. The second, in a[4], is not compared, so a tick
  // between the write and the read does no harm.
  EXPECT_EQ(a[3], 0x04) << "minute";
  EXPECT_EQ(gGetBe16(&a[5]), 0x0203) << "hour and day";
  EXPECT_EQ(gGetBe16(&a[7]), 0x3001) << "month and year";
}

TEST_F(MeterModelTest, IntegralsAndOperatingTimeNeverRunBackwards) {
  Bytes first = Ask(ReadRequest(4, 100, 18));
  Bytes second = Ask(ReadRequest(4, 100, 18));
  // Takes the real register number of a 32-bit value in a read from 100. Register 112 is at byte 3
  // + 2 * 12 = 27, low word first.
  auto dword = [](const Bytes& a, int reg) {
    int at = 3 + 2 * (reg - 100);
    return gGetBe16(&a[at]) | (static_cast<DWORD>(gGetBe16(&a[at + 2])) << 16);
  };
  EXPECT_GE(dword(second, 112), dword(first, 112));
  EXPECT_GE(dword(first, 112), 1000u);
  auto integral = [](const Bytes& a) {
    std::uint64_t bits = 0;
    // The integral is a double in registers 104 to 107, lowest word first. The cast comes before
    // the shift because shifts by 32 and 48 do not fit a 32-bit type.
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint64_t>(gGetBe16(&a[3 + 8 + 2 * i])) << (16 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  };
  EXPECT_GE(integral(second), integral(first));
}

TEST_F(MeterModelTest, FilesCarryValidRecordsAndDamageOnRequest) {
  m_Model.SetArchiveSize(3);
  Bytes dir = Ask(FileRequest(4, 0, 5));
  // address, 0x14, response length, file response length, reference type, five registers
  EXPECT_EQ(dir, (Bytes{1, 0x14, 12, 11, 6, 0, 0, 0, 1, 0, 3, 0, 64, 0, 4}));
  m_Model.DamageRecord(2, 2);
  for (WORD record = 1; record <= 3; ++record) {
    Bytes a = Ask(FileRequest(2, record, 32));
    ASSERT_EQ(a.size(), 5u + 64);
    Bytes image(64);
    // The CRC covers the record as it lies in memory, so the register bytes are swapped back to
    // low byte first before the check. Data starts at a[5], behind address, function, two lengths
    // and the reference type.
    for (int i = 0; i < 32; ++i) gPutLe16(&image[2 * i], gGetBe16(&a[5 + 2 * i]));
    EXPECT_EQ(gCheckCrc32(image.data(), 64), record == 2 ? 0 : 1) << record;
  }
}

TEST_F(MeterModelTest, AnswersOnlyItsAddressAndExecutesBroadcastsSilently) {
  // Full access, so that the broadcast write cannot fail for lack of rights; with no answer to
  // look at, such a refusal would show only in the register.
  m_Model.SetAccessLevel(7);
  EXPECT_TRUE(Ask(ReadRequest(3, 0, 1, 2)).empty());
  EXPECT_TRUE(Ask(WriteRequest(600, {2}, 0)).empty());
  EXPECT_EQ(m_Model.Register(600), 2);
  m_Model.SetAddress(9);
  // The new address is both the one the meter answers to and the value it reports in register 440.
  EXPECT_EQ(Ask(ReadRequest(3, 440, 1, 9)), (Bytes{9, 3, 2, 0, 9}));
}

}  // namespace
