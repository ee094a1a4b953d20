/*
 * Plays the meter's side of a Modbus conversation in memory: a request without checksum or framing
 * goes in, and the answer, or nothing, comes out. Process checks the address and passes the
 * request to the register read, register write or file record read, each of which consults the
 * planted exception rules before its own range checks. Registers, access levels, the key
 * challenge, files and rules are shared under m_Lock; Process and the setters take it, while
 * helpers such as UpdateReadings rely on their caller holding it. No timer runs: readings and
 * clock are brought up to date when a request touches them.
 */
#include "tools/meter-sim/meter_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "common/bytes.h"
#include "common/checksums.h"

namespace {

constexpr BYTE kFnReadHolding = 0x03;
constexpr BYTE kFnReadInput = 0x04;
constexpr BYTE kFnWriteMultiple = 0x10;
constexpr BYTE kFnReadFileRecord = 0x14;
constexpr BYTE kReferenceType = 6;
// One sub-request: the reference type byte, then file, record and length as words, 1 + 2 + 2 + 2.
constexpr BYTE kFileRequestBytes = 7;

// The meter's exception codes (the maker's numbering beyond the Modbus ones).
constexpr BYTE kExIllegalFunction = 1;
constexpr BYTE kExIllegalAddress = 2;
constexpr BYTE kExIllegalValue = 3;
constexpr BYTE kExTooManyToRead = 10;
constexpr BYTE kExTooManyToWrite = 11;
constexpr BYTE kExBadStart = 12;
constexpr BYTE kExBadEnd = 13;
constexpr BYTE kExReadOnly = 14;
constexpr BYTE kExAccessDenied = 15;

constexpr WORD kRegFirmware = 1;
constexpr WORD kRegHardware = 2;
constexpr WORD kRegStatus = 6;
constexpr WORD kRegCoefK = 7;
constexpr WORD kRegCoefB = 9;
constexpr WORD kRegSoftwareDate = 20;
constexpr WORD kRegFlow = 100;
constexpr WORD kRegErrors = 102;
// Each integral is a double over four registers, 104 to 107 and 108 to 111; floats and 32-bit
// values take two.
constexpr WORD kRegIntegralPlus = 104;
constexpr WORD kRegIntegralMinus = 108;
constexpr WORD kRegOperatingTime = 112;
constexpr WORD kRegAdc = 114;
constexpr WORD kRegErrorTime = 116;
// The error time is a 32-bit value, so 117 is its upper word and the end of the block that
// UpdateReadings refreshes.
constexpr WORD kRegReadingsLast = 117;
constexpr WORD kRegLevel = 200;
constexpr WORD kRegAuthFirst = 201;
constexpr WORD kRegAuthWords = 8;  // the 16-byte field; 209 and 210 hold the time stamp
constexpr WORD kRegQ1 = 300;
constexpr WORD kRegU1 = 310;
constexpr WORD kRegQ2 = 320;
constexpr WORD kRegU2 = 330;
constexpr WORD kRegZero = 400;
constexpr WORD kRegClock = 590;
constexpr WORD kRegClockWords = 3;
constexpr WORD kRegCoil = 1000;
// From this firmware word on, parameters 24 to 28 need the key on top of their level.
constexpr WORD kFirmwareKeyRule = 0x30C;

// Bits that add up in the level register. CheckWriteAccess compares the sum as a number: a need of
// 6 (key and contact) is met by 6 or 7, but not by 5, password and contact.
constexpr WORD kLevelPassword = 1;
constexpr WORD kLevelKey = 2;
constexpr WORD kLevelContact = 4;

struct ProtectedParam {
  int number;
  WORD firstReg;
  WORD words;
  WORD level;
};

// The parameters the meter guards, with the level each needs to be written.
constexpr ProtectedParam kProtected[] = {
    {24, 300, 2, 4}, {25, 310, 2, 4}, {26, 320, 2, 4}, {27, 330, 2, 4}, {28, 400, 2, 4},
    {29, 410, 1, 1}, {30, 411, 1, 1}, {31, 420, 2, 1}, {32, 430, 2, 1}, {33, 440, 1, 1},
    {34, 500, 1, 2}, {35, 510, 1, 2}, {36, 520, 2, 2}, {37, 530, 1, 4}, {38, 540, 1, 6},
    {39, 550, 1, 6}, {40, 560, 1, 6}, {41, 570, 2, 6}, {42, 580, 2, 2}, {43, 590, 3, 2},
    {44, 600, 1, 2}, {45, 610, 1, 2}, {46, 620, 2, 6}, {47, 630, 2, 6}, {48, 640, 2, 6},
    {49, 650, 2, 6}, {50, 690, 2, 6}, {52, 670, 1, 6}, {53, 544, 1, 6},
};

struct RegRange {
  WORD first;
  WORD last;
};

// Identification, readings and the coil current are the meter's own. The level register takes a
// write only to give levels up (the program resets the access level by writing 0 there).
constexpr RegRange kReadOnly[] = {{0, 199}, {1000, 1001}};

// Tells whether the count registers from first meet lo to hi, both ends included: 299 with count 2
// ends at 300 and so meets 300 to 331. The ints keep a sum of two WORD values from wrapping.
bool Overlaps(int first, int count, int lo, int hi) { return first <= hi && first + count - 1 >= lo; }

// lowFirst swaps the bytes within each word and leaves the word order alone: 0x030C goes out as 0C
// 03 instead of 03 0C. It applies to register data only; addresses and quantities in a request are
// read high byte first.
std::vector<BYTE> WordsToBytes(const std::vector<WORD>& words, bool lowFirst) {
  std::vector<BYTE> out;
  out.reserve(words.size() * 2);
  for (WORD w : words) {
    BYTE hi = static_cast<BYTE>(w >> 8), lo = static_cast<BYTE>(w & 0xFF);
    out.push_back(lowFirst ? lo : hi);
    out.push_back(lowFirst ? hi : lo);
  }
  return out;
}

WORD WordAt(const BYTE* p, bool lowFirst) { return lowFirst ? gGetLe16(p) : gGetBe16(p); }

// Seconds come first and the year last, as two digits. tm counts months from 0 and years from
// 1900, so December 2026 (11 and 126) is stored as 12 and 26.
void PutBcdClock(BYTE* out, const std::tm& t) {
  out[0] = gByteToBcd(static_cast<BYTE>(t.tm_sec));
  out[1] = gByteToBcd(static_cast<BYTE>(t.tm_min));
  out[2] = gByteToBcd(static_cast<BYTE>(t.tm_hour));
  out[3] = gByteToBcd(static_cast<BYTE>(t.tm_mday));
  out[4] = gByteToBcd(static_cast<BYTE>(t.tm_mon + 1));
  out[5] = gByteToBcd(static_cast<BYTE>((t.tm_year + 1900 - 2000) % 100));
}

void PutLe64(BYTE* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void PutDoubleBytes(BYTE* p, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutLe64(p, bits);
}

void PutFloatBytes(BYTE* p, float v) {
  DWORD bits;
  std::memcpy(&bits, &v, 4);
  gPutLe32(p, bits);
}

constexpr std::time_t kArchiveEpoch = 1700000000;  // 14.11.2023, the first archive record

}  // namespace

// Changes the block in place. Applying it twice gives the block back, since both the XOR and the
// reversal undo themselves.
void gSimDefaultKeyTransform(BYTE* block16) {
  for (int i = 0; i < 16; ++i) block16[i] ^= 0x5A;
  std::reverse(block16, block16 + 16);
}

const char* gSimFaultName(SimFaultKind kind) {
  switch (kind) {
    case SimFaultKind::NoAnswer: return "no answer";
    case SimFaultKind::LateAnswer: return "late answer";
    case SimFaultKind::BadChecksum: return "bad checksum";
    case SimFaultKind::Truncated: return "truncated";
    case SimFaultKind::Echo: return "echo";
    case SimFaultKind::Noise: return "noise";
    case SimFaultKind::StaleTransaction: return "stale transaction";
    case SimFaultKind::DropConnection: return "drop connection";
    case SimFaultKind::HeldAnswer: return "held answer";
  }
  return "?";
}

// ParseFraming in main.cpp compares with these names, so changing one changes what --framing
// accepts.
const char* gSimFramingName(SimFraming framing) {
  switch (framing) {
    case SimFraming::Rtu: return "rtu";
    case SimFraming::Ascii: return "ascii";
    case SimFraming::Ppp: return "ppp";
    case SimFraming::ModbusTcp: return "tcp";
    case SimFraming::RtuX25: return "x25";
  }
  return "?";
}

CMeterModel::CMeterModel()
    : m_Regs(kRegisterCount, 0), m_Start(Clock::now()), m_LastUpdate(m_Start),
      m_KeyTransform(gSimDefaultKeyTransform) {
  m_Regs[0] = kDeviceType;
  m_Regs[kRegFirmware] = 0x030C;
  m_Regs[kRegHardware] = 0x0102;
  m_Regs[3] = 0x0001;
  m_Regs[4] = 0x5A3C;
  m_Regs[5] = 0x030C;
  m_Regs[kRegStatus] = 0x0001;  // bit 0: the clock is worth reading
  PutText(kRegSoftwareDate, "18.12.2026", 40);
  PutFloat(kRegQ1, 1.0f);
  PutFloat(kRegU1, 10000.0f);
  PutFloat(kRegQ2, 10.0f);
  PutFloat(kRegU2, 100000.0f);
  PutFloat(kRegZero, 0.0f);
  m_Regs[410] = 60;
  PutFloat(420, 0.5f);
  PutFloat(430, 0.5f);
  m_Regs[440] = m_Address;
  m_Regs[500] = 1;
  m_Regs[510] = 2;
  PutFloat(520, 1.0f);
  m_Regs[540] = 50;
  m_Regs[544] = 10;
  m_Regs[550] = 'A';
  m_Regs[560] = 120;
  PutDword(570, 123456);
  PutFloat(580, 0.01f);
  m_Regs[600] = 1;
  m_Regs[610] = 16;
  PutDword(650, 0x00C0FFEE);
  PutDword(kRegOperatingTime, 1000);
  // Needs the calibration points stored above: K becomes 9 / 90000 = 0.0001 and B becomes 10000 -
  // 1 / 0.0001 = 0. UpdateReadings in turn needs K for the flow.
  RecomputeCoefficients();
  SetArchiveSize(8);
  UpdateReadings();
  UpdateLevelRegister();
}

// An empty result means the meter stays silent: the request is shorter than two bytes, is meant
// for another address, or is a broadcast. An entry passed in should have an empty values list,
// because a write appends to it and then indexes it from 0.
std::vector<BYTE> CMeterModel::Process(const std::vector<BYTE>& adu, bool lowByteFirst,
                                       SimLogEntry* entry) {
  std::lock_guard<std::mutex> lock(m_Lock);
  SimLogEntry scratch;
  // The handlers keep the parsed request here and MatchException reads it back, so an entry is
  // needed even when the caller wants no log.
  SimLogEntry* e = entry ? entry : &scratch;
  if (adu.size() < 2) return {};
  e->address = adu[0];
  e->function = adu[1];
  const bool broadcast = adu[0] == 0;
  if (!broadcast && adu[0] != m_Address) return {};
  std::vector<BYTE> answer;
  switch (adu[1]) {
    case kFnReadHolding:
    case kFnReadInput:
      answer = ReadRegisters(adu, lowByteFirst, e);
      break;
    case kFnWriteMultiple:
      answer = WriteRegisters(adu, lowByteFirst, e);
      break;
    case kFnReadFileRecord:
      answer = ReadFileRecord(adu, lowByteFirst, e);
      break;
    default: {
      BYTE code = kExIllegalFunction;
      bool longForm = false;
      // A rule may replace the illegal-function code; without a match both variables keep their
      // values.
      MatchException(*e, &code, &longForm);
      answer = Exception(adu[1], code, longForm, e);
      break;
    }
  }
  // A broadcast has been carried out by now, so a write took effect; only the answer is dropped.
  if (broadcast) return {};
  return answer;
}

// The function comes back with its top bit set, 0x03 as 0x83. The long form puts a zero byte
// before the code.
std::vector<BYTE> CMeterModel::Exception(BYTE function, BYTE code, bool longForm,
                                         SimLogEntry* e) const {
  e->exception = code;
  std::vector<BYTE> out = {m_Address, static_cast<BYTE>(function | 0x80)};
  if (longForm) out.push_back(0);
  out.push_back(code);
  return out;
}

// The first rule that fits wins, in the order they were added. Function 0 and a negative file or
// firstReg fit anything. A positive count is used up by matches, and the rule goes when it reaches
// 0; otherwise it stays until ClearExceptions.
bool CMeterModel::MatchException(const SimLogEntry& e, BYTE* code, bool* longForm) {
  for (auto it = m_Rules.begin(); it != m_Rules.end(); ++it) {
    const SimExceptionRule& r = *it;
    if (r.function != 0 && r.function != e.function) continue;
    // For a file read, e.start holds the file number, which is also why register rules skip such
    // requests below.
    if (r.file >= 0 && (e.function != kFnReadFileRecord || r.file != e.start)) continue;
    if (r.firstReg >= 0) {
      if (e.function == kFnReadFileRecord) continue;
      int last = r.lastReg >= r.firstReg ? r.lastReg : r.firstReg;
      // A quantity of 0 counts as one register, so a rule can still catch a request that the later
      // checks would refuse.
      if (!Overlaps(e.start, std::max<int>(e.quantity, 1), r.firstReg, last)) continue;
    }
    *code = r.code;
    *longForm = r.longForm;
    // Erasing ends the life of the rule r refers to, so the code and form are copied out first.
    if (it->count > 0 && --it->count == 0) m_Rules.erase(it);
    return true;
  }
  return false;
}

std::vector<BYTE> CMeterModel::ReadRegisters(const std::vector<BYTE>& adu, bool lowFirst,
                                             SimLogEntry* e) {
  const BYTE fn = adu[1];
  if (adu.size() != 6) return Exception(fn, kExIllegalValue, false, e);
  e->start = gGetBe16(&adu[2]);
  e->quantity = gGetBe16(&adu[4]);
  BYTE code = 0;
  bool longForm = false;
  if (MatchException(*e, &code, &longForm)) return Exception(fn, code, longForm, e);
  if (e->quantity == 0) return Exception(fn, kExIllegalValue, false, e);
  if (e->quantity > kMaxReadRegisters) return Exception(fn, kExTooManyToRead, false, e);
  if (e->start >= kRegisterCount) return Exception(fn, kExBadStart, false, e);
  if (e->start + e->quantity > kRegisterCount) return Exception(fn, kExBadEnd, false, e);
  // Refreshed only when the range holds a live value, so reading settings does not advance the
  // ripple or the error cycle.
  if (Overlaps(e->start, e->quantity, kRegFlow, kRegReadingsLast) ||
      Overlaps(e->start, e->quantity, kRegCoil, kRegCoil + 1) ||
      Overlaps(e->start, e->quantity, kRegClock, kRegClock + kRegClockWords - 1)) {
    UpdateReadings();
  }
  // Reading the authorization field is how the program asks for a key challenge.
  if (Overlaps(e->start, e->quantity, kRegAuthFirst, kRegAuthFirst)) IssueChallenge();
  UpdateLevelRegister();
  std::vector<WORD> words(m_Regs.begin() + e->start, m_Regs.begin() + e->start + e->quantity);
  std::vector<BYTE> out = {m_Address, fn, static_cast<BYTE>(2 * e->quantity)};
  std::vector<BYTE> data = WordsToBytes(words, lowFirst);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Returns 0 or an exception code. One read-only register or one guarded parameter in the range is
// enough to refuse the whole write, even if only part of that parameter is touched.
BYTE CMeterModel::CheckWriteAccess(WORD first, WORD count) const {
  for (const RegRange& r : kReadOnly) {
    if (Overlaps(first, count, r.first, r.last)) return kExReadOnly;
  }
  const WORD level = static_cast<WORD>(m_Granted | (m_bContact ? kLevelContact : 0));
  for (const ProtectedParam& p : kProtected) {
    if (!Overlaps(first, count, p.firstReg, p.firstReg + p.words - 1)) continue;
    WORD need = p.level;
    // Parameter 24 has level 4; with firmware 0x30C the need becomes 4 | 2 = 6, so the contact
    // alone no longer suffices.
    if (m_Regs[kRegFirmware] >= kFirmwareKeyRule && p.number >= 24 && p.number <= 28)
      need |= kLevelKey;
    if (level < need) return kExAccessDenied;
  }
  return 0;
}

std::vector<BYTE> CMeterModel::WriteRegisters(const std::vector<BYTE>& adu, bool lowFirst,
                                              SimLogEntry* e) {
  const BYTE fn = adu[1];
  if (adu.size() < 7) return Exception(fn, kExIllegalValue, false, e);
  e->start = gGetBe16(&adu[2]);
  e->quantity = gGetBe16(&adu[4]);
  const BYTE byteCount = adu[6];
  // Values are taken before the rules and checks run, so the log shows them for refused writes
  // too. If the lengths disagree the list stays empty, and the same test below refuses the request
  // before anything indexes it.
  if (adu.size() == 7u + byteCount && byteCount == 2 * e->quantity) {
    for (WORD i = 0; i < e->quantity; ++i) e->values.push_back(WordAt(&adu[7 + 2 * i], lowFirst));
  }
  BYTE code = 0;
  bool longForm = false;
  if (MatchException(*e, &code, &longForm)) return Exception(fn, code, longForm, e);
  if (e->quantity == 0) return Exception(fn, kExIllegalValue, false, e);
  if (e->quantity > kMaxWriteRegisters) return Exception(fn, kExTooManyToWrite, false, e);
  if (adu.size() != 7u + byteCount || byteCount != 2 * e->quantity)
    return Exception(fn, kExIllegalValue, false, e);
  if (e->start >= kRegisterCount) return Exception(fn, kExBadStart, false, e);
  if (e->start + e->quantity > kRegisterCount) return Exception(fn, kExBadEnd, false, e);
  if (BYTE denied = CheckWriteAccess(e->start, e->quantity)) return Exception(fn, denied, false, e);
  if (Overlaps(e->start, e->quantity, kRegAuthFirst, kRegAuthFirst + kRegAuthWords - 1)) {
    // A write may cover only part of the field, so it is laid over a copy of the current contents
    // and judged whole. The registers stay untouched if it is refused.
    std::vector<WORD> field(m_Regs.begin() + kRegAuthFirst,
                            m_Regs.begin() + kRegAuthFirst + kRegAuthWords);
    for (WORD i = 0; i < e->quantity; ++i) {
      int reg = e->start + i;
      if (reg >= kRegAuthFirst && reg < kRegAuthFirst + kRegAuthWords)
        field[reg - kRegAuthFirst] = e->values[i];
    }
    if (BYTE refused = AcceptAuthorization(field)) return Exception(fn, refused, false, e);
  }
  // The AND can only take levels away: with 3 granted, writing 1 leaves the password, and writing
  // 7 changes nothing. The contact is kept apart in m_bContact and is not affected.
  if (Overlaps(e->start, e->quantity, kRegLevel, kRegLevel)) m_Granted &= e->values[kRegLevel - e->start];
  std::copy(e->values.begin(), e->values.end(), m_Regs.begin() + e->start);
  // Held registers get their values back after the copy, so the write is answered as done but
  // reads back unchanged. This comes before the coefficients are worked out, so they follow the
  // held values.
  for (const auto& [reg, value] : m_Held)
    if (Overlaps(e->start, e->quantity, reg, reg)) m_Regs[reg] = value;
  if (Overlaps(e->start, e->quantity, kRegQ1, kRegU2 + 1) ||
      Overlaps(e->start, e->quantity, kRegZero, kRegZero + 1)) {
    RecomputeCoefficients();
  }
  if (Overlaps(e->start, e->quantity, kRegClock, kRegClock + kRegClockWords - 1)) TakeClockWrite();
  // The copy above may have put the written number into the level register; this restores the
  // level in force.
  UpdateLevelRegister();
  // A write is answered with its own first six bytes: address, function, start and quantity.
  std::vector<BYTE> out(adu.begin(), adu.begin() + 6);
  out[0] = m_Address;
  return out;
}

// Tries three readings of the field in turn: all zeros changes nothing, the transformed challenge
// grants the key, and the password grants its level. The result is 0 or the access-denied code.
BYTE CMeterModel::AcceptAuthorization(const std::vector<WORD>& block) {
  BYTE bytes[16];
  for (int i = 0; i < 8; ++i) gPutLe16(bytes + 2 * i, block[i]);
  // The program clears the field before every parameter write: that keeps the level.
  if (std::all_of(bytes, bytes + 16, [](BYTE b) { return b == 0; })) return 0;
  // A wrong answer leaves the challenge open and goes on to the password test, so the program can
  // try again without asking for a new one.
  if (m_bChallengeOpen && m_KeyTransform) {
    BYTE expected[16];
    std::copy(m_Challenge.begin(), m_Challenge.end(), expected);
    m_KeyTransform(expected);
    if (std::equal(bytes, bytes + 16, expected)) {
      m_bChallengeOpen = false;  // a challenge is answered once
      m_Granted |= kLevelKey;
      return 0;
    }
  }
  // The password must be followed by a zero within the 16 bytes; what comes after that zero is
  // ignored. An empty password matches nothing.
  const BYTE* nul = std::find(bytes, bytes + 16, BYTE{0});
  if (nul != bytes + 16 && !m_Password.empty() &&
      std::string(reinterpret_cast<const char*>(bytes), nul - bytes) == m_Password) {
    m_Granted |= kLevelPassword;
    return 0;
  }
  return kExAccessDenied;
}

// Replaces any earlier challenge, so an answer to the old one no longer fits. ReadRegisters calls
// this before copying the registers, so the request that asks already carries the new bytes. The
// sequence follows from the seed and is repeatable.
void CMeterModel::IssueChallenge() {
  m_Challenge.assign(16, 0);
  for (BYTE& b : m_Challenge) {
    m_ChallengeSeed = m_ChallengeSeed * 1103515245u + 12345u;
    b = static_cast<BYTE>(m_ChallengeSeed >> 16);
  }
  for (int i = 0; i < 8; ++i) m_Regs[kRegAuthFirst + i] = gGetLe16(&m_Challenge[2 * i]);
  m_bChallengeOpen = true;
}

// Record 0 describes the file, and data records count from 1, so record n is records[n - 1]. The
// caller has checked the number against the file's size.
std::vector<WORD> CMeterModel::FileRecordWords(const SimFile& file, int record) const {
  std::vector<WORD> words;
  if (record == 0) {
    words = {0, file.readable, static_cast<WORD>(file.records.size()), file.recordSize, file.kind};
  } else {
    const std::vector<BYTE>& r = file.records[record - 1];
    for (size_t i = 0; i + 1 < r.size(); i += 2) words.push_back(gGetLe16(&r[i]));
  }
  return words;
}

std::vector<BYTE> CMeterModel::ReadFileRecord(const std::vector<BYTE>& adu, bool lowFirst,
                                              SimLogEntry* e) {
  const BYTE fn = adu[1];
  if (adu.size() != 3u + kFileRequestBytes || adu[2] != kFileRequestBytes || adu[3] != kReferenceType)
    return Exception(fn, kExIllegalValue, false, e);
  e->start = gGetBe16(&adu[4]);
  e->record = gGetBe16(&adu[6]);
  e->quantity = gGetBe16(&adu[8]);
  BYTE code = 0;
  bool longForm = false;
  if (MatchException(*e, &code, &longForm)) return Exception(fn, code, longForm, e);
  if (e->start == 0 || e->start > m_Files.size()) return Exception(fn, kExIllegalAddress, false, e);
  const SimFile& file = m_Files[e->start - 1];
  if (e->record > file.records.size()) return Exception(fn, kExIllegalAddress, false, e);
  // One sub-response must fit its length byte.
  if (e->quantity == 0 || e->quantity > 126) return Exception(fn, kExIllegalValue, false, e);
  std::vector<WORD> words = FileRecordWords(file, e->record);
  // A short record is filled with zeros and a long one cut: asking for 40 words of a 64-byte
  // record gives its 32 words and 8 zeros.
  words.resize(e->quantity, 0);
  // At the limit of 126 words this is 253 and the outer length 254; with 128 words it would no
  // longer fit a byte.
  const BYTE fileLength = static_cast<BYTE>(1 + 2 * e->quantity);
  std::vector<BYTE> out = {m_Address, fn, static_cast<BYTE>(fileLength + 1), fileLength, kReferenceType};
  std::vector<BYTE> data = WordsToBytes(words, lowFirst);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Frozen readings return before anything changes, the clock included. Otherwise each call moves
// m_Polls on by one, which drives the ripple, the error cycle and the coil value.
void CMeterModel::UpdateReadings() {
  if (m_bFrozen) return;
  const Clock::time_point now = Clock::now();
  const double dt = std::chrono::duration<double>(now - m_LastUpdate).count();
  m_LastUpdate = now;
  static constexpr int kRipple[] = {0, 3, -2, 1};
  const float step = m_AdcBase * 0.0005f + 1.0f;
  // A base of 100000 gives a step of 51, so successive codes are 100000, 100153, 99898 and 100051.
  // With K at 0.0001 and a zero of 0, the first makes a flow of 10.
  const float adc = m_AdcBase + kRipple[m_Polls++ % 4] * step;
  const float flow = GetFloat(kRegCoefK) * (adc - GetFloat(kRegZero));
  PutFloat(kRegAdc, adc);
  PutFloat(kRegFlow, flow);
  // Flow is in m3/h; the integrals grow by what passed since the last read.
  if (flow > 0) PutDouble(kRegIntegralPlus, GetDouble(kRegIntegralPlus) + flow * dt / 3600.0);
  // The reverse integral grows as a positive number: a flow of -36 for 10 seconds adds 0.1.
  if (flow < 0) PutDouble(kRegIntegralMinus, GetDouble(kRegIntegralMinus) - flow * dt / 3600.0);
  const DWORD minutes = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::minutes>(now - m_Start).count());
  PutDword(kRegOperatingTime, 1000 + minutes);
  // m_Polls has already moved on, so minus 1 gives the index of this update. An empty cycle leaves
  // the error word as it was set.
  if (!m_ErrorCycle.empty()) PutDword(kRegErrors, m_ErrorCycle[(m_Polls - 1) % m_ErrorCycle.size()]);
  const DWORD errors = static_cast<DWORD>(m_Regs[kRegErrors] | (m_Regs[kRegErrors + 1] << 16));
  if (errors != 0) PutDword(kRegErrorTime, minutes);
  PutFloat(kRegCoil, 0.125f + 0.001f * static_cast<float>(m_Polls % 3));
  StoreClock();
}

void CMeterModel::StoreClock() {
  std::time_t t = std::time(nullptr) + m_ClockOffsetS;
  std::tm local{};
  localtime_r(&t, &local);
  BYTE bcd[6];
  PutBcdClock(bcd, local);
  // Two BCD bytes share a register, the earlier one in the low byte: 590 holds seconds below
  // minutes.
  for (int i = 0; i < kRegClockWords; ++i) m_Regs[kRegClock + i] = gGetLe16(bcd + 2 * i);
}

// Keeps the difference from the host's clock instead of the written time, so the meter's clock
// runs on from what was set.
void CMeterModel::TakeClockWrite() {
  BYTE bcd[6];
  for (int i = 0; i < kRegClockWords; ++i) gPutLe16(bcd + 2 * i, m_Regs[kRegClock + i]);
  std::tm set{};
  set.tm_sec = gBcdToByte(bcd[0]);
  set.tm_min = gBcdToByte(bcd[1]);
  set.tm_hour = gBcdToByte(bcd[2]);
  set.tm_mday = gBcdToByte(bcd[3]);
  set.tm_mon = gBcdToByte(bcd[4]) - 1;
  // tm counts years from 1900, so 26 becomes 126, the year 2026.
  set.tm_year = gBcdToByte(bcd[5]) + 100;
  // Lets mktime work out whether summer time applies on that date.
  set.tm_isdst = -1;
  std::time_t wanted = mktime(&set);
  // A time mktime cannot represent leaves the earlier offset in force.
  if (wanted != static_cast<std::time_t>(-1)) m_ClockOffsetS = wanted - std::time(nullptr);
}

void CMeterModel::UpdateLevelRegister() {
  m_Regs[kRegLevel] = static_cast<WORD>(m_Granted | (m_bContact ? kLevelContact : 0));
}

void CMeterModel::RecomputeCoefficients() {
  const float q1 = GetFloat(kRegQ1), u1 = GetFloat(kRegU1);
  const float q2 = GetFloat(kRegQ2), u2 = GetFloat(kRegU2);
  // A register write can put any bit pattern into these floats; an infinity or NaN leaves the last
  // good coefficients in place.
  if (!(std::isfinite(q1) && std::isfinite(u1) && std::isfinite(q2) && std::isfinite(u2))) return;
  if (u2 == u1) return;  // two equal codes fix no line: the meter keeps its coefficients
  const float k = (q2 - q1) / (u2 - u1);
  PutFloat(kRegCoefK, k);
  // b: the code at which the calibration line crosses zero flow, as a whole count.
  double b = k != 0 ? u1 - q1 / k : 0.0;
  // Points (20000, 1) and (110000, 10) give K = 0.0001 and B = 20000 - 10000 = 10000. The clamp
  // comes before the cast because converting a double outside the DWORD range is undefined.
  b = std::clamp(std::round(b), 0.0, 4294967295.0);
  PutDword(kRegCoefB, static_cast<DWORD>(b));
}

void CMeterModel::PutFloat(WORD reg, float v) {
  DWORD bits;
  std::memcpy(&bits, &v, 4);
  PutDword(reg, bits);
}

float CMeterModel::GetFloat(WORD reg) const {
  DWORD bits = m_Regs[reg] | (static_cast<DWORD>(m_Regs[reg + 1]) << 16);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The low word goes into the lower register: 1.0f, bits 0x3F800000, is stored as 0x0000 and then
// 0x3F80. GetFloat and the double pair use the same order.
void CMeterModel::PutDword(WORD reg, DWORD v) {
  m_Regs[reg] = static_cast<WORD>(v & 0xFFFF);
  m_Regs[reg + 1] = static_cast<WORD>(v >> 16);
}

void CMeterModel::PutDouble(WORD reg, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 4; ++i) m_Regs[reg + i] = static_cast<WORD>(bits >> (16 * i));
}

double CMeterModel::GetDouble(WORD reg) const {
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint64_t>(m_Regs[reg + i]) << (16 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Fills bytes / 2 registers, padding with zeros; 40 bytes from register 20 reach 39. A longer text
// is cut and gets no closing zero.
void CMeterModel::PutText(WORD reg, const char* text, int bytes) {
  std::vector<BYTE> buf(bytes, 0);
  std::memcpy(buf.data(), text, std::min<size_t>(std::strlen(text), bytes));
  for (int i = 0; i + 1 < bytes; i += 2) m_Regs[reg + i / 2] = gGetLe16(&buf[i]);
}

void CMeterModel::SetAddress(BYTE address) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Address = address;
  m_Regs[440] = address;
}

BYTE CMeterModel::Address() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Address;
}

void CMeterModel::SetRegister(WORD reg, WORD value) { SetRegisters(reg, {value}); }

WORD CMeterModel::Register(WORD reg) const {
  std::vector<WORD> v = Registers(reg, 1);
  return v.empty() ? 0 : v[0];
}

// Bypasses the access checks, and values past the last register are dropped. A flow or ADC code
// set here lasts only until the next refresh unless the readings are frozen, and the level
// register is rebuilt from the granted levels, so use SetAccessLevel for that.
void CMeterModel::SetRegisters(WORD first, const std::vector<WORD>& values) {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (size_t i = 0; i < values.size() && first + i < m_Regs.size(); ++i) m_Regs[first + i] = values[i];
  if (Overlaps(first, static_cast<int>(values.size()), kRegQ1, kRegU2 + 1)) RecomputeCoefficients();
}

std::vector<WORD> CMeterModel::Registers(WORD first, WORD count) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (first >= m_Regs.size()) return {};
  // The sum is taken as size_t, so a large first and count cannot wrap, and the result is cut at
  // the last register.
  size_t last = std::min<size_t>(m_Regs.size(), size_t{first} + count);
  return std::vector<WORD>(m_Regs.begin() + first, m_Regs.begin() + last);
}

void CMeterModel::SetReadingsFrozen(bool frozen) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bFrozen = frozen;
  // Restarting the interval keeps the frozen time out of the integrals once readings run again.
  m_LastUpdate = Clock::now();
}

void CMeterModel::SetAdcCode(float code) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_AdcBase = code;
}

void CMeterModel::SetErrorWordCycle(const std::vector<DWORD>& words) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_ErrorCycle = words;
}

void CMeterModel::SetPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Password = password.substr(0, 15);
}

void CMeterModel::SetContactClosed(bool closed) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bContact = closed;
  UpdateLevelRegister();
}

// An empty function turns the key off, since AcceptAuthorization tests for one. The transform runs
// with m_Lock held, so it must not call back into the model.
void CMeterModel::SetKeyTransform(std::function<void(BYTE*)> transform) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_KeyTransform = std::move(transform);
}

void CMeterModel::SetAccessLevel(WORD level) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Granted = level & (kLevelPassword | kLevelKey);
  m_bContact = (level & kLevelContact) != 0;
  UpdateLevelRegister();
}

WORD CMeterModel::AccessLevel() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<WORD>(m_Granted | (m_bContact ? kLevelContact : 0));
}

std::vector<BYTE> CMeterModel::LastChallenge() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Challenge;
}

void CMeterModel::SetFiles(const std::vector<SimFile>& files) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Files = files;
}

std::vector<SimFile> CMeterModel::Files() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Files;
}

// Builds five files of kinds 1 to 5 in that order, so file n is of kind n; 1 and 4 hold events,
// the rest values. With 0 records the files exist but are empty. SetFiles takes m_Lock, which is
// not recursive, so this must not be called with it held.
void CMeterModel::SetArchiveSize(int records) {
  std::vector<SimFile> files;
  static constexpr WORD kKinds[] = {1, 2, 3, 4, 5};
  for (WORD kind : kKinds) {
    SimFile f;
    f.kind = kind;
    for (int i = 1; i <= records; ++i) {
      f.records.push_back(kind == 1 || kind == 4 ? MakeEventRecord(i, kind == 4)
                                                 : MakeValueRecord(i, kind));
    }
    files.push_back(std::move(f));
  }
  SetFiles(files);
}

void CMeterModel::DamageRecord(int file, int record) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (file < 1 || file > static_cast<int>(m_Files.size())) return;
  auto& records = m_Files[file - 1].records;
  if (record < 1 || record > static_cast<int>(records.size())) return;
  // Flips one bit of the stored checksum while the data stays readable; a second call puts it
  // right again. Records given through SetFiles must be longer than 60 bytes for this.
  records[record - 1][60] ^= 0x01;
}

void CMeterModel::AddException(const SimExceptionRule& rule) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Rules.push_back(rule);
}

// The value is put back only after writes that come in through Process; SetRegisters can still
// change the register. If one register is held twice, the later value wins.
void CMeterModel::HoldRegister(WORD reg, WORD value) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (reg >= kRegisterCount) return;
  m_Held.emplace_back(reg, value);
  m_Regs[reg] = value;
}

void CMeterModel::ClearExceptions() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Rules.clear();
  m_Held.clear();
}

// The checksum covers bytes 0 to 59 and lies in 60 to 63, so this must be the last step: a byte
// changed afterwards would no longer fit it.
void CMeterModel::SealRecord(std::vector<BYTE>* record) {
  record->resize(64);
  gPutLe32(record->data() + 60, gCrc32(record->data(), 60));
}

std::vector<BYTE> CMeterModel::MakeEventRecord(int index, bool kind4) {
  // A cycle through the events the meter logs; code 2 records a write of "ДУ" (register 540).
  static constexpr BYTE kCodes[] = {3, 2, 4, 17, 19, 20, 21, 16, 18};
  std::vector<BYTE> r(64, 0);
  // index counts from 1: records 1 and 2 get codes 3 and 2, and record 10 starts the nine codes
  // again. An index of 0 would fall outside the table.
  const BYTE code = kCodes[(index - 1) % std::size(kCodes)];
  PutLe64(&r[0], static_cast<std::uint64_t>(index));
  r[8] = code;
  gPutLe32(&r[9], 1000 + 37 * index);
  const std::time_t when = kArchiveEpoch + 3600 * static_cast<std::time_t>(index);
  gPutLe32(&r[13], static_cast<DWORD>(when));
  std::tm utc{};
  // UTC, unlike the local time of StoreClock, so the archive bytes are the same in every time
  // zone. Record 1 lies one hour after kArchiveEpoch.
  gmtime_r(&when, &utc);
  PutBcdClock(&r[17], utc);
  if (code == 2) {
    r[23] = 3;  // unsigned 16-bit values
    gPutLe16(&r[24], 540);
    gPutLe16(&r[26], 50);
    gPutLe16(&r[34], 80);
  } else if (code == 17) {
    r[23] = 5;
    gPutLe32(&r[26], 0);
    gPutLe32(&r[34], 0x0004);
  }
  r[42] = 0x11;
  r[43] = 0x22;
  r[44] = 0x33;
  r[45] = static_cast<BYTE>(index);
  gPutLe32(&r[46], code == 17 ? 0x0004 : 0);
  gPutLe32(&r[50], static_cast<DWORD>(kind4 ? 10000 + index : index));
  SealRecord(&r);
  return r;
}

// Fields are packed without gaps, the double at 18 running up to the next at 26, so they are
// written byte by byte instead of through a struct. Totals grow with the index: record 4 holds
// 42.0 and 1.0.
std::vector<BYTE> CMeterModel::MakeValueRecord(int index, WORD kind) {
  std::vector<BYTE> r(64, 0);
  PutLe64(&r[0], static_cast<std::uint64_t>(index));
  gPutLe32(&r[8], 1000 + 60 * index);
  const std::time_t when = kArchiveEpoch + 3600 * static_cast<std::time_t>(index);
  std::tm utc{};
  gmtime_r(&when, &utc);
  PutBcdClock(&r[12], utc);
  PutDoubleBytes(&r[18], 10.5 * index);
  PutDoubleBytes(&r[26], 0.25 * index);
  PutFloatBytes(&r[34], 1.5f + 0.1f * static_cast<float>(index));
  gPutLe32(&r[38], 0);
  // Fields from byte 42 on exist only in some kinds; elsewhere they stay zero from the initial
  // fill and are still covered by the checksum.
  if (kind == 3 || kind == 5) {
    gPutLe32(&r[42], static_cast<DWORD>(index % 3));
    PutFloatBytes(&r[46], 1.0f);
    PutFloatBytes(&r[50], 2.0f + 0.1f * static_cast<float>(index));
  }
  if (kind == 5) PutFloatBytes(&r[54], 12.5f);
  SealRecord(&r);
  return r;
}
