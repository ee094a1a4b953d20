/*
 * Runs the Modbus master against a register model in the same process. ReadBlock, WriteBlock and
 * ReadFileRecord put a request in m_Request, the owner's send hook hands it to the model and
 * stores the answer in m_Answer, and the master judges it. The tests then compare the requests the
 * model recorded, the bytes that arrived, and the logs, boxes and device errors the owner kept.
 * Some tests leave out the line: they build a request, fill m_Answer by hand and call CheckAnswer.
 */
#include "link/modbus_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/checksums.h"
#include "link/frame_protocols.h"
#include "link/modbus_register_model.h"

namespace {

using Bytes = std::vector<BYTE>;

// The master's image covers the model's registers, two bytes each.
constexpr int kImageSize = 2 * CModbusRegisterModel::kRegisters;
// Fill for destination buffers: a byte that still holds it after a call was not written.
constexpr BYTE kUntouched = 0xAA;

WORD be16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

// The CRC goes low byte first, unlike the big-endian fields before it: in the 10-register request
// below it is 0xCDC5 and the frame ends in C5 CD.
Bytes withCrc(Bytes v) {
  const WORD crc = gCrc16Modbus(v.data(), static_cast<WORD>(v.size()));
  v.push_back(static_cast<BYTE>(crc));
  v.push_back(static_cast<BYTE>(crc >> 8));
  return v;
}

struct SeenRequest {
  BYTE function;
  WORD start;
  WORD quantity;
};

class ModbusMaster : public ::testing::Test {
 protected:
  ModbusMaster() : m_Owner(&m_Master) {
    for (int r = 0; r < CModbusRegisterModel::kRegisters; ++r) {
      // Neighbouring registers differ in both bytes, so a shifted or swapped copy shows: register
      // 0 holds 0x0001, register 1 0x0108, register 2 0x020F. The low byte stays within 1 to 255
      // and does not carry into the high one.
      m_Owner.m_Model.m_Registers[r] = static_cast<WORD>(0x0100 * (r % 0xFF) + (r * 7 % 0xFF) + 1);
    }
  }

  // The byte of the meter's register space at image offset b, as the wire carries it.
  BYTE wireByte(int b) const {
    const WORD r = m_Owner.m_Model.m_Registers[b / 2];
    return static_cast<BYTE>(b % 2 == 0 ? r >> 8 : r);
  }

  std::vector<SeenRequest> seen() const {
    std::vector<SeenRequest> out;
    for (const Bytes& q : m_Owner.m_Model.m_Requests) out.push_back({q[1], be16(&q[2]), be16(&q[4])});
    return out;
  }

  std::vector<WORD> quantities() const {
    std::vector<WORD> out;
    for (const SeenRequest& s : seen()) out.push_back(s.quantity);
    return out;
  }

  // dst gets four spare bytes so that an overrun shows. m_Image + offset just tells the master
  // which registers are meant; the data goes to dst from index 0.
  BOOL read(int offset, int byteCount, Bytes& dst, BYTE function = ModbusFunction::kReadInput) {
    dst.assign(byteCount + 4, kUntouched);
    return m_Master.ReadBlock(m_Image, m_Image + offset, static_cast<WORD>(byteCount), dst.data(), 5, 3, function);
  }

  BOOL write(int offset, int byteCount) {
    return m_Master.WriteBlock(m_Image, m_Image + offset, static_cast<WORD>(byteCount), 5, 3);
  }

  // Leaves an answer where a send would have put it. The length matters as much as the bytes,
  // since older content may follow them.
  void setAnswer(const Bytes& answer) {
    std::copy(answer.begin(), answer.end(), m_Master.m_Answer);
    m_Master.m_AnswerLen = static_cast<WORD>(answer.size());
  }

  // Declared before m_Owner because the owner's constructor calls SetOwner on it.
  CModbusProtocol m_Master;
  CModbusModelOwner m_Owner;
  BYTE m_Image[kImageSize] = {};
};

TEST_F(ModbusMaster, RequestLayouts) {
  m_Master.BuildReadRequest(1, 0, 10, ModbusFunction::kReadHolding);
  EXPECT_EQ(Bytes(m_Master.m_Request, m_Master.m_Request + m_Master.m_RequestLen),
            (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));

  const BYTE data[] = {0x12, 0x34, 0x56, 0x78};
  m_Master.BuildWriteRequest(7, 0x0102, 2, 4, data);
  EXPECT_EQ(Bytes(m_Master.m_Request, m_Master.m_Request + m_Master.m_RequestLen),
            withCrc({0x07, 0x10, 0x01, 0x02, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}));
  // Address, function, start, quantity and byte count take 7 bytes, the CRC 2, and the two
  // registers 4.
  EXPECT_EQ(m_Master.m_RequestLen, 9 + 4);
}

// Each row: where the block starts in the image, how many bytes, and the register counts of the
// requests the meter must see. The copied bytes must be exactly the image bytes asked for.
TEST_F(ModbusMaster, ReadBlockSplitsAndCopiesExactlyTheBytesAskedFor) {
  // A block may start or end inside a register; the request then covers whole registers. Offset 5
  // with 3 bytes lies in registers 2 and 3. Offset 1 with 250 bytes touches registers 0 to 125,
  // one more than the 125 a request may ask for, so it takes two requests.
  struct {
    int offset;
    int byteCount;
    WORD firstRegister;
    std::vector<WORD> quantities;
  } rows[] = {
      {200, 500, 100, {125, 125}},
      {200, 502, 100, {125, 125, 1}},
      {5, 3, 2, {2}},
      {4, 3, 2, {2}},
      {6, 2, 3, {1}},
      {1, 250, 0, {125, 1}},
      {0, 250, 0, {125}},
      {1001, 1, 500, {1}},
  };
  for (const auto& r : rows) {
    m_Owner.m_Model.m_Requests.clear();
    Bytes dst;
    ASSERT_TRUE(read(r.offset, r.byteCount, dst)) << "offset " << r.offset;
    EXPECT_EQ(quantities(), r.quantities) << "offset " << r.offset << " bytes " << r.byteCount;
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen()[0].start, r.firstRegister);
    for (int i = 0; i < r.byteCount; ++i) ASSERT_EQ(dst[i], wireByte(r.offset + i)) << "byte " << i;
    for (int i = r.byteCount; i < r.byteCount + 4; ++i) EXPECT_EQ(dst[i], kUntouched) << "past the block";
  }
}

TEST_F(ModbusMaster, ReadBlockUsesTheFunctionAndOwnersAddress) {
  m_Owner.m_NetAddress = 0x2A;
  Bytes dst;
  ASSERT_TRUE(read(0, 4, dst, ModbusFunction::kReadHolding));
  ASSERT_EQ(m_Owner.m_Model.m_Requests.size(), 1u);
  EXPECT_EQ(m_Owner.m_Model.m_Requests[0][0], 0x2A);
  EXPECT_EQ(m_Owner.m_Model.m_Requests[0][1], ModbusFunction::kReadHolding);
}

// The first send brings 125 registers, or 250 bytes. The second returns 0 before the model sees
// it, so a single request is recorded and byte 250 stays untouched.
TEST_F(ModbusMaster, FailedRequestStopsTheBlockAndKeepsWhatArrived) {
  m_Owner.m_SendsBeforeFailure = 1;
  Bytes dst;
  EXPECT_FALSE(read(0, 502, dst));
  EXPECT_EQ(quantities(), (std::vector<WORD>{125})) << "no request after the failure";
  for (int i = 0; i < 250; ++i) ASSERT_EQ(dst[i], wireByte(i));
  EXPECT_EQ(dst[250], kUntouched);
  EXPECT_EQ(m_Master.m_LastCode, 0) << "a transport failure is no exception answer";
}

// 492 bytes are 246 registers and make two full requests; 494 bytes leave one register for a
// third. The model refuses a write of more than 123.
TEST_F(ModbusMaster, WriteBlockSplitsAt123Registers) {
  struct {
    int offset;
    int byteCount;
    std::vector<WORD> quantities;
  } rows[] = {
      {200, 492, {123, 123}},
      {200, 494, {123, 123, 1}},
      {880, 2, {1}},
  };
  for (const auto& r : rows) {
    m_Owner.m_Model.m_Requests.clear();
    // The pattern repeats after 256 bytes, not after the 246 of a full request, so a second part
    // sent with the first part's data would show.
    for (int i = 0; i < r.byteCount; ++i) m_Image[r.offset + i] = static_cast<BYTE>(i * 13 + 5);
    ASSERT_TRUE(write(r.offset, r.byteCount));
    EXPECT_EQ(quantities(), r.quantities);
    EXPECT_EQ(seen()[0].start, r.offset / 2);
    for (int i = 0; i < r.byteCount; ++i) ASSERT_EQ(wireByte(r.offset + i), m_Image[r.offset + i]) << i;
  }
}

// Function 0x10 carries whole registers, so an odd start or an odd length is refused, while reads
// accept both. The request list is not cleared between rows because it has to stay empty
// throughout.
TEST_F(ModbusMaster, WriteOfHalfARegisterIsRefusedBeforeSending) {
  struct {
    int offset;
    int byteCount;
  } rows[] = {{201, 4}, {200, 3}, {5, 1}};
  for (const auto& r : rows) {
    m_Owner.m_Logs.clear();
    EXPECT_FALSE(write(r.offset, r.byteCount)) << r.offset << "/" << r.byteCount;
    EXPECT_TRUE(m_Owner.m_Model.m_Requests.empty());
    ASSERT_EQ(m_Owner.m_Logs.size(), 1u);
    EXPECT_NE(m_Owner.m_Logs[0].find("Запись регистров отклонена"), std::string::npos) << m_Owner.m_Logs[0];
  }
}

// Each row: the meter's exception, the operation it answers, and what the program must make of it.
TEST_F(ModbusMaster, ExceptionAnswers) {
  struct {
    BYTE code;
    // False puts the code right after the function, as in 01 83 02; true puts a zero byte between
    // them.
    bool codeInByte3;
    bool isWrite;
    // Code 2 depends on the operation: a read fails and opens a box, while a write logs the text
    // and still returns TRUE.
    BOOL result;
    const char* text;
    bool box;
    BYTE archiveStatus;
  } rows[] = {
      {2, false, false, FALSE, "Недопустимый адрес в запросе!", true, 0},
      {2, false, true, TRUE, "Недопустимый адрес в запросе!", false, 0},
      {3, false, true, FALSE, "Недопустимые значения в поле данных запроса!", true, 0},
      {15, false, true, FALSE, "Доступ запрещен!", true, 0},
      {16, false, false, FALSE, "ошибка при обработке запроса!", true, 0},
      {132, true, false, FALSE, "Указанная дата вне диапазона архива прибора!", true, 2},
      {133, true, false, FALSE, "Нет данных за указанную дату!", true, 3},
      {138, true, false, FALSE, "Остановить процесс передачи!", true, 0},
      {200, false, false, FALSE, "Устройство вернуло необрабатываемый код ошибки (код 200)!", true, 0},
      {17, false, false, FALSE, "Устройство вернуло необрабатываемый код ошибки (код 17)!", true, 0},
  };
  for (const auto& r : rows) {
    m_Owner.m_Logs.clear();
    m_Owner.m_Boxes.clear();
    m_Owner.m_DeviceErrors.clear();
    m_Owner.m_Model.m_Exception = ScriptedException{r.code, r.codeInByte3};
    Bytes dst;
    const BOOL ok = r.isWrite ? write(200, 4) : read(200, 4, dst);
    EXPECT_EQ(ok, r.result) << int(r.code);
    EXPECT_EQ(m_Master.m_LastCode, r.code);
    EXPECT_EQ(m_Master.m_ArchiveStatus, r.archiveStatus) << int(r.code);
    EXPECT_EQ(m_Owner.m_Logs, std::vector<std::string>{r.text});
    ASSERT_EQ(m_Owner.m_DeviceErrors.size(), 1u);
    EXPECT_EQ(m_Owner.m_DeviceErrors[0].code, r.code);
    ASSERT_EQ(m_Owner.m_Boxes.size(), r.box ? 1u : 0u) << int(r.code);
    if (r.box) {
      EXPECT_EQ(m_Owner.m_Boxes[0].text, r.text);
      EXPECT_EQ(m_Owner.m_Boxes[0].caption, "Информация");
      EXPECT_EQ(m_Owner.m_Boxes[0].type, MB_ICONEXCLAMATION);
    }
  }
}

// 0x83 is function 0x03 with the top bit set, the mark of an exception. The read request is built
// first because the answer is judged against it.
TEST_F(ModbusMaster, ExceptionOfTheFirstFormFromRawBytes) {
  m_Master.BuildReadRequest(1, 0, 10, ModbusFunction::kReadHolding);
  setAnswer(withCrc({0x01, 0x83, 0x02}));
  EXPECT_EQ(m_Master.CheckAnswer(), 0);
  EXPECT_EQ(m_Master.m_LastCode, 2);
  EXPECT_EQ(m_Owner.m_Logs, std::vector<std::string>{"Недопустимый адрес в запросе!"});
}

// The status outlives the failed call so that the caller can read it; the next successful block
// leaves it at 0.
TEST_F(ModbusMaster, ArchiveStatusIsClearedByTheNextBlock) {
  m_Owner.m_Model.m_Exception = ScriptedException{132, true};
  Bytes dst;
  EXPECT_FALSE(read(0, 2, dst));
  EXPECT_EQ(m_Master.m_ArchiveStatus, 2);
  m_Owner.m_Model.m_Exception.reset();
  EXPECT_TRUE(read(0, 2, dst));
  EXPECT_EQ(m_Master.m_ArchiveStatus, 0);
  EXPECT_EQ(m_Master.m_LastCode, 0);
}

// Four reads meet exception 4. The first finds the latch clear and counts as first; the second
// finds it set; the third is quiet and leaves the latch as it was; the fourth follows the clearing
// and counts as first again.
TEST_F(ModbusMaster, FirstErrorLatchReportsOnceUntilCleared) {
  m_Owner.m_Model.m_Exception = ScriptedException{4, false};
  Bytes dst;
  read(0, 2, dst);
  read(0, 2, dst);
  m_Master.m_QuietCodes = {4};
  read(0, 2, dst);
  m_Master.m_QuietCodes.clear();
  EXPECT_EQ(m_Master.m_FirstErrorLatch, kFirstErrorLatchSet);
  m_Master.m_FirstErrorLatch = 0;  // the user clicked the indicator
  read(0, 2, dst);
  const BOOL firsts[] = {TRUE, FALSE, FALSE, TRUE};
  ASSERT_EQ(m_Owner.m_DeviceErrors.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m_Owner.m_DeviceErrors[i].first, firsts[i]) << i;
}

// Quieting stops the box and the latch but not the failure: the read returns FALSE, and the code
// still reaches m_LastCode, the log and OnDeviceError.
TEST_F(ModbusMaster, QuietCodeIsLoggedWithoutBoxOrLatch) {
  m_Master.m_QuietCodes = {2};
  m_Owner.m_Model.m_Exception = ScriptedException{2, false};
  Bytes dst;
  EXPECT_FALSE(read(0, 2, dst));
  EXPECT_EQ(m_Master.m_LastCode, 2);
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
  EXPECT_EQ(m_Owner.m_Logs, std::vector<std::string>{"Недопустимый адрес в запросе!"});
  EXPECT_EQ(m_Master.m_FirstErrorLatch, 0);
  ASSERT_EQ(m_Owner.m_DeviceErrors.size(), 1u);
  EXPECT_EQ(m_Owner.m_DeviceErrors[0].first, FALSE);
}

// A 10-register read in the answer shape of each framing, exact and one byte too long.
TEST_F(ModbusMaster, AnswerLengthFollowsTheFraming) {
  // Ten registers give 3 header bytes and 20 data bytes, 23 together. TCP delivers just those,
  // ASCII adds a one-byte LRC, and RTU a two-byte CRC; the last two framings keep the RTU shape.
  struct {
    FrameProtocol protocol;
    WORD length;
  } rows[] = {
      {FrameProtocol::kModbusRtu, 25}, {FrameProtocol::kModbusAscii, 24}, {FrameProtocol::kModbusTcp, 23},
      {FrameProtocol::kPpp, 25},       {FrameProtocol::kRtuX25, 25},
  };
  for (const auto& r : rows) {
    m_Owner.m_Protocol = r.protocol;
    m_Owner.m_Model.m_ExtraAnswerBytes = 0;
    m_Owner.m_Boxes.clear();
    Bytes dst;
    EXPECT_TRUE(read(0, 20, dst)) << r.protocol;
    EXPECT_EQ(m_Master.m_AnswerLen, r.length);
    EXPECT_TRUE(m_Owner.m_Boxes.empty());

    // The extra byte goes in before the checksum, which is computed over it, so the checksum holds
    // and the length alone is wrong.
    m_Owner.m_Model.m_ExtraAnswerBytes = 1;
    m_Owner.m_Logs.clear();
    EXPECT_FALSE(read(0, 20, dst)) << r.protocol;
    const std::string text = "Принято неверное количество байт данных (принято " + std::to_string(r.length + 1) +
                             ", ожидалось " + std::to_string(r.length) + ")!";
    EXPECT_EQ(m_Owner.m_Logs, std::vector<std::string>{text});
    ASSERT_EQ(m_Owner.m_Boxes.size(), 1u);
    EXPECT_EQ(m_Owner.m_Boxes[0].text, text);
  }
}

// Two registers are written and the answer echoes 3. Its length is right, so the mismatch has to
// be found in the echoed fields.
TEST_F(ModbusMaster, WriteAnswerMustEchoStartAndQuantity) {
  m_Owner.m_Model.m_WriteEchoQuantityError = 1;
  EXPECT_FALSE(write(200, 4));
  ASSERT_EQ(m_Owner.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Owner.m_Boxes[0].text, "Неправильный формат ответа для функции 0x10!");
  EXPECT_TRUE(m_Owner.m_Logs.empty()) << "only the length text is logged";
}

// The CRCs are valid, so the function code decides. Codes 0x10 and 0x14, which the master uses for
// other operations, give the text about a wrong function; 0x04 after a 0x03 request, and 0x05,
// give the other one.
TEST_F(ModbusMaster, AnswerWithAnotherFunctionIsRejected) {
  struct {
    const char* name;
    BYTE requestFunction;
    Bytes answer;
    const char* text;
  } rows[] = {
      {"input registers answering holding", 0x03, withCrc({0x01, 0x04, 0x14}), "Необрабатываемый код функции при анализе ответа!"},
      {"unknown function", 0x03, withCrc({0x01, 0x05, 0x00, 0x00, 0xFF, 0x00}), "Необрабатываемый код функции при анализе ответа!"},
      {"write echo answering a read", 0x03, withCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x0A}), "Неправильный код функции в ответе!"},
      {"file record answering a read", 0x04, withCrc({0x01, 0x14, 0x03, 0x02, 0x06, 0x00}), "Неправильный код функции в ответе!"},
  };
  for (const auto& r : rows) {
    m_Owner.m_Boxes.clear();
    m_Master.BuildReadRequest(1, 0, 10, r.requestFunction);
    setAnswer(r.answer);
    EXPECT_EQ(m_Master.CheckAnswer(), 0) << r.name;
    ASSERT_EQ(m_Owner.m_Boxes.size(), 1u) << r.name;
    EXPECT_EQ(m_Owner.m_Boxes[0].text, r.text) << r.name;
  }
}

// SetOwner is not called on this master. CheckAnswer reaches its verdict without an owner, but
// ReadBlock has no line to send on and returns FALSE.
TEST_F(ModbusMaster, JudgingWithoutOwnerShowsNothingAndGivesTheSameResult) {
  CModbusProtocol alone;
  alone.BuildReadRequest(1, 0, 10, ModbusFunction::kReadHolding);
  const Bytes answer = withCrc({0x01, 0x83, 0x02});
  std::copy(answer.begin(), answer.end(), alone.m_Answer);
  alone.m_AnswerLen = static_cast<WORD>(answer.size());
  EXPECT_EQ(alone.CheckAnswer(), 0);
  EXPECT_EQ(alone.m_LastCode, 2);
  Bytes dst(4);
  EXPECT_FALSE(alone.ReadBlock(m_Image, m_Image, 4, dst.data(), 1, 1, ModbusFunction::kReadInput));
}

// Gives the model file 1 with two records: five mixed registers in record 0 and 32 registers of
// 0x1234 in record 1.
class ModbusFileRecord : public ModbusMaster {
 protected:
  ModbusFileRecord() {
    m_Owner.m_Model.m_Files[1] = {{0x0000, 0x0001, 0x0003, 0x0040, 0x0001}, std::vector<WORD>(32, 0x1234)};
  }

  BOOL readRecord(WORD file, WORD record, WORD length, Bytes& dst) {
    // Room to spare, so that an overlong copy shows as changed bytes even without a sanitizer.
    dst.assign(2 * length + 200, kUntouched);
    return m_Master.ReadFileRecord(file, record, length, dst.data(), 5, 3);
  }
};

TEST_F(ModbusFileRecord, RequestAndRecordData) {
  Bytes dst;
  ASSERT_TRUE(readRecord(1, 0, 5, dst));
  ASSERT_EQ(m_Owner.m_Model.m_Requests.size(), 1u);
  EXPECT_EQ(m_Owner.m_Model.m_Requests[0],
            withCrc({0x01, 0x14, 0x07, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}));
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 11),
            (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0x00, 0x01, kUntouched}));
}

// A meter that claims a longer record than it was asked for must not write past the caller's
// buffer; one that sends less gives what it sent.
TEST_F(ModbusFileRecord, LyingLengthNeverWritesPastWhatWasAskedFor) {
  // lie is in bytes and changes both the announced length and the data sent. Record 1 has 64
  // bytes: with 100 the meter sends 164 and 64 are copied, with -4 it sends 60, and with -64
  // nothing is copied yet the call succeeds.
  struct {
    int lie;
    FrameProtocol protocol;
    int copied;
  } rows[] = {
      {100, FrameProtocol::kModbusRtu, 64},
      {100, FrameProtocol::kModbusAscii, 64},
      {100, FrameProtocol::kModbusTcp, 64},
      {-4, FrameProtocol::kModbusRtu, 60},
      {-4, FrameProtocol::kModbusTcp, 60},
      {-64, FrameProtocol::kModbusRtu, 0},
  };
  for (const auto& r : rows) {
    m_Owner.m_Model.m_FileLengthLie = r.lie;
    m_Owner.m_Protocol = r.protocol;
    Bytes dst;
    ASSERT_TRUE(readRecord(1, 1, 32, dst)) << r.lie;
    for (int i = 0; i < r.copied; ++i) ASSERT_EQ(dst[i], i % 2 == 0 ? 0x12 : 0x34) << i;
    for (size_t i = r.copied; i < dst.size(); ++i) ASSERT_EQ(dst[i], kUntouched) << "lie " << r.lie << " byte " << i;
  }
}

// The model answers a missing file with exception 2. As a quiet code it opens no box, and
// m_LastCode tells the caller why the read ended.
TEST_F(ModbusFileRecord, MissingFileEndsTheDirectoryQuietly) {
  m_Master.m_QuietCodes = {2};
  Bytes dst;
  EXPECT_FALSE(readRecord(2, 0, 5, dst));
  EXPECT_EQ(m_Master.m_LastCode, 2);
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
  EXPECT_EQ(dst[0], kUntouched);
}

}  // namespace
