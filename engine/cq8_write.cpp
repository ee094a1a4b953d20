// Parameter writes under the meter's access levels: the authorization block, the password, the
// electronic keys and the "Доступ" contact; parameter lists and register presets.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/bytes.h"
#include "common/encoding.h"
#include "common/str_format.h"
#include "engine/cq8.h"
#include "engine/query_texts.h"

namespace {

constexpr int kAccessAttempts = 5;
// The authorization block: the access level, the 16-byte field, then the 32-bit time stamp. It is
// read from the level on and written from the field on.
constexpr int kAuthFirst = ParamRegister::kAccessLevel;
constexpr int kAuthFieldOffset = 2 * ParamRegister::kAuthorization;
constexpr int kAuthFieldLen = gParamDescriptors[ParamNumber::kAuthorization].m_Length;
constexpr int kAuthTimeOffset = 2 * ParamRegister::kAuthTime;
constexpr int kAuthEnd = ParamRegister::kAuthTime + 2;  // the stamp takes two registers
constexpr int kAuthReadRegisters = kAuthEnd - kAuthFirst;
constexpr int kAuthWriteBytes = 2 * (kAuthEnd - ParamRegister::kAuthorization);
constexpr size_t kPasswordMaxLen = 15;
constexpr int kMaxBlockRegisters = 32767;  // the byte count of a block is a WORD

constexpr const char* kKeyNotFound = "Электронный ключ не найден";
constexpr const char* kReadBackMismatch =
    "Значение, прочитанное из прибора после записи, не совпадает с записанным!";
constexpr const char* kBadPreset = "Набор значений регистров задан неверно!";
constexpr const char* kBadBlock = "Неверно задан блок регистров для записи!";

void WipeBytes(void* p, size_t n) {
  volatile BYTE* b = static_cast<volatile BYTE*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}

// Parameters whose register the meter sets by itself, or that take a command the meter acts on:
// what reads back after a write it took need not be what was written.
constexpr int kReadBackUnchecked[] = {
    // The levels the meter grants, the contact's bit too; the field of its next challenge.
    ParamNumber::kAccessLevel, ParamNumber::kAuthorization,
    // Measured, and the meter's own status.
    ParamNumber::kFlow, ParamNumber::kErrorCode, ParamNumber::kIntegralPlus, ParamNumber::kIntegralMinus,
    ParamNumber::kOperatingTime, ParamNumber::kAdcCode, ParamNumber::kErrorTime, ParamNumber::kCoilCurrent,
    ParamNumber::kStatus,
    // Recomputed from the calibration points.
    ParamNumber::kCoefK, ParamNumber::kCoefB,
    // Applied to the clock, and the clock, which runs on.
    ParamNumber::kClockCorrection, ParamNumber::kClock,
    // A command the meter acts on, only written.
    ParamNumber::kServiceCommand,
};

bool ReadBackMayDiffer(int number) {
  return std::find(std::begin(kReadBackUnchecked), std::end(kReadBackUnchecked), number) !=
         std::end(kReadBackUnchecked);
}

bool IsValidPresetHex(const char* hex) {
  const size_t n = std::strlen(hex);
  if (n == 0 || n > kPresetMaxHexDigits || n % 4 != 0) return false;
  return std::all_of(hex, hex + n, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

void CQ8::ApplyVersionRules(ParamDescriptor* copy, WORD firmware) { gApplyVersionRules(copy, firmware); }

BOOL CQ8::QueueWrite(ProcessRequest request, PageHandle page) {
  AddProcess(std::move(request), page, InterruptType::kPreemptUnlessWriting);
  return TRUE;
}

BOOL CQ8::WriteParam(PageHandle page, int number, EditValues values) {
  return QueueWrite(ProcessRequest::WriteParam(number, std::move(values)), page);
}

BOOL CQ8::WriteByAddress(PageHandle page, WORD address, WORD count, EditValues values) {
  return QueueWrite(ProcessRequest::WriteBlock(address, count, std::move(values)), page);
}

void CQ8::StampTime(BYTE* image) {
  gPutLe32(image + kAuthTimeOffset, static_cast<DWORD>(std::time(nullptr)));
}

// The block a write of number covers, as first register and count; FALSE when there is none.
BOOL CQ8::WriteBlockOf(int number, int* first, int* count) {
  if (number >= kParamDescriptorCount) {
    *first = m_Run.m_WriteBlockAddress;
    *count = m_Run.m_WriteBlockCount;
    if (*count <= 0 || *count > kMaxBlockRegisters || *first + *count > 65536) {
      AddLog(kBadBlock);
      ShowMessage(kBadBlock, kCaptionError, MB_ICONERROR);
      return FALSE;
    }
    return TRUE;
  }
  const int index = gFindParamDescriptor(number);
  const ParamDescriptor* row = index < 0 ? nullptr : &gParamDescriptors[index];
  if (row == nullptr) {
    ReportMissingDescriptor(number);
    return FALSE;
  }
  *first = row->m_Offset / 2;
  *count = (row->m_Length + 1) / 2;
  return TRUE;
}

BOOL CQ8::WriteParamData(const EditValues& editValues, int number) {
  AddLog(std::string("Запись параметра") + "...");
  int first = 0, count = 0;
  if (!WriteBlockOf(number, &first, &count)) return FALSE;
  std::vector<BYTE> scratch(2 * static_cast<size_t>(first + count), 0);
  std::vector<BYTE> values = editValues.Block(first, count);
  BYTE* source = scratch.data() + 2 * first;
  std::memcpy(source, values.data(), values.size());
  if (m_TransmitChanel.m_Kind != ChannelKind::kMap) gSwapRegisterBytes(source, 2 * count);
  m_ModbusProtocol.m_QuietCodes.clear();
  const CTransmitChanel& ch = m_TransmitChanel;
  return m_ModbusProtocol.WriteBlock(scratch.data(), source, static_cast<WORD>(2 * count),
                                     ch.m_Attempts, ch.m_AnswerTimeout);
}

BOOL CQ8::VerifyReadBack(const EditValues& values, int number) {
  // An explicit block is judged by the parameter it starts at, as its access is.
  int judged = number;
  if (number == kExplicitBlock) {
    const int index = gFindParamDescriptorByReg(m_Run.m_WriteBlockAddress);
    judged = index < 0 ? -1 : gParamDescriptors[index].m_Number;
  }
  if (ReadBackMayDiffer(judged)) return TRUE;
  int first = 0, count = 0;
  if (!WriteBlockOf(number, &first, &count)) return FALSE;
  std::vector<BYTE> wanted = values.Block(first, count);
  for (int i = 0; i < count; ++i) {
    WORD got = GetReadRegister(static_cast<WORD>(first + i));
    if (got != gGetLe16(wanted.data() + 2 * i)) {
      AddLog(kReadBackMismatch);
      ShowMessage(kReadBackMismatch, kCaptionError, MB_ICONEXCLAMATION);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CQ8::ReadAuthorizationData(DeviceData* dev) {
  AddLog(std::string("Чтение авторизационной информации") + "...");
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    std::memset(dev->m_Image.m_Bytes + 2 * kAuthFirst, 0, 2 * kAuthReadRegisters);
  }
  m_ModbusProtocol.m_QuietCodes.clear();
  return ReadRegisters(dev->m_Image.m_Bytes, kAuthFirst, kAuthReadRegisters, 3);
}

BOOL CQ8::WriteAuthorizationData(const BYTE* image) {
  AddLog(std::string("Запись авторизационной информации") + "...");
  std::vector<BYTE> copy(image, image + kRegisterImageSize);
  if (m_TransmitChanel.m_Kind != ChannelKind::kMap)
    gSwapRegisterBytes(copy.data() + 2 * kAuthFirst, 2 * kAuthReadRegisters);
  m_ModbusProtocol.m_QuietCodes.clear();
  const CTransmitChanel& ch = m_TransmitChanel;
  BOOL r = m_ModbusProtocol.WriteBlock(copy.data(), copy.data() + kAuthFieldOffset, kAuthWriteBytes,
                                       ch.m_Attempts, ch.m_AnswerTimeout);
  WipeBytes(copy.data(), copy.size());
  return r;
}

BOOL CQ8::EncryptByKey(BYTE* block, int len, BOOL messages) {
  KeyAccessSettings settings = m_pWnd ? m_pWnd->GetKeyAccessSettings() : KeyAccessSettings{};
  if (m_pKeys && m_pKeys->TokenEncrypt(settings, block, len)) return TRUE;
  AddLog("Ключ Aladdin не найден");
  if (m_pKeys && m_pKeys->UsbKeyEncrypt(this, block, len)) return TRUE;
  AddLog(kKeyNotFound);
  if (messages) ShowMessage(kKeyNotFound, "Ошибка авторизации доступа", MB_ICONEXCLAMATION);
  return FALSE;
}

BOOL CQ8::IsKeyPresent() {
  BYTE block[kAuthFieldLen] = {};
  return EncryptByKey(block, kAuthFieldLen, FALSE);
}

BOOL CQ8::KeyAuthorization(DeviceData* dev) {
  if (!ReadAuthorizationData(dev)) return FALSE;
  std::vector<BYTE> scratch(dev->m_Image.m_Bytes, dev->m_Image.m_Bytes + kRegisterImageSize);
  if (!EncryptByKey(scratch.data() + kAuthFieldOffset, kAuthFieldLen, TRUE)) return FALSE;
  StampTime(scratch.data());
  return WriteAuthorizationData(scratch.data());
}

BOOL CQ8::AuthorizeByPassword() {
  std::string password;
  {
    std::lock_guard<std::mutex> lock(m_PasswordMutex);
    password = m_Password;
  }
  if (password.empty()) {
    if (IsStopping() || !WindowUp()) return FALSE;
    std::string typed;
    int answer = m_pWnd->RunPasswordDialog(typed);
    if (answer == IDOK && !IsStopping()) {
      // The meter compares single-byte characters, as the dialog's Windows-1251 text.
      password = gUtf8ToCp1251(typed).substr(0, kPasswordMaxLen);
    }
    WipeBytes(typed.data(), typed.size());
    if (answer != IDOK || IsStopping()) return FALSE;
    std::lock_guard<std::mutex> lock(m_PasswordMutex);
    m_Password = password;
  }
  // The field is built in a scratch copy: the read image that the pages and the passport read
  // never holds the password.
  std::vector<BYTE> scratch(kRegisterImageSize);
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    std::memcpy(scratch.data(), ReadImage(), scratch.size());
  }
  StampTime(scratch.data());
  std::memcpy(scratch.data() + kAuthFieldOffset, password.c_str(), password.size() + 1);
  m_bPasswordInFlight = true;
  BOOL r = WriteAuthorizationData(scratch.data());
  m_bPasswordInFlight = false;
  // The request, judged by now, and its framed copy held the password.
  WipeRequestBuffers();
  WipeBytes(scratch.data(), scratch.size());
  WipeBytes(password.data(), password.size());
  return r;
}

BOOL CQ8::AskContact() {
  for (;;) {
    int answer = ShowMessage(
        "Для изменения параметра замкните контакт Доступ на приборе, а затем ОК. Для отмены "
        "действия нажмите Отмена",
        kCaptionInfo, MB_OKCANCEL | MB_ICONINFORMATION);
    if (answer == IDCANCEL) return FALSE;
    // Without a box nobody paces the loop: the meter is asked again only after a pause.
    if (answer == 0 && !Pause(kContactPauseMs)) {
      AddLog(kTextInterruptedByUser);
      return FALSE;
    }
    if (!ReadParamByName(ReadImage(), ParamNumber::kAccessLevel)) return FALSE;
    if (GetReadRegister(kAuthFirst) >= AccessLevel::kContact) return TRUE;
  }
}

void CQ8::ReportMissingLevel(int required) {
  std::string names;
  if (m_pWnd) {
    for (const AccessLevelName& level : m_pWnd->GetAccessLevelNames()) {
      if (level.value == 0 || (level.value & required) == 0) continue;
      if (!names.empty()) names += ", ";
      names += level.name;
    }
  }
  ShowMessage(gFormat("Недостаточный уровень доступа для изменения параметра. Требуется уровень \"%s\"!",
                      names.c_str()),
              kCaptionInfo, MB_ICONINFORMATION);
}

BOOL CQ8::RaiseAccessLevel(int required) {
  for (int attempt = 1; attempt <= kAccessAttempts; ++attempt) {
    if (!ReadParamByName(ReadImage(), ParamNumber::kAccessLevel)) return FALSE;
    const int level = GetReadRegister(kAuthFirst);
    if (level >= required) return TRUE;
    // Once the level holds the key's bit the key has given what it can; the steps below, the
    // "Доступ" contact among them, may still give the rest.
    if (!(level & AccessLevel::kKey) && IsKeyPresent()) {
      if (!KeyAuthorization(&m_DeviceData)) return FALSE;
    } else if (!(level & AccessLevel::kPassword) && (required & AccessLevel::kPassword)) {
      if (!AuthorizeByPassword()) return FALSE;
    } else if (!(level & AccessLevel::kKey) && (required & AccessLevel::kKey)) {
      if (!KeyAuthorization(&m_DeviceData)) return FALSE;
    } else if (!(level & AccessLevel::kContact) && (required & AccessLevel::kContact) &&
               level < AccessLevel::kContact) {
      if (!AskContact()) return FALSE;
    }
  }
  ForgetPassword();
  ReportMissingLevel(required);
  return FALSE;
}

BOOL CQ8::WriteParamByName(int number, BOOL checkAccess) {
  ParamDescriptor row{};
  bool haveRow = false;
  if (number == kExplicitBlock) {
    const int index = gFindParamDescriptorByReg(m_Run.m_WriteBlockAddress);
    if (index >= 0) {
      row = gParamDescriptors[index];
      haveRow = true;
    }
  } else {
    const int index = gFindParamDescriptor(number);
    if (index < 0) {
      ReportMissingDescriptor(number);
      return FALSE;
    }
    row = gParamDescriptors[index];
    haveRow = true;
  }
  int required = 0;
  if (haveRow) {
    ApplyVersionRules(&row, GetReadRegister(ParamRegister::kFirmware));
    required = row.m_Access;
  }
  if (checkAccess && required > 0 && !RaiseAccessLevel(required)) return FALSE;

  // The authorization block is cleared and stamped before every write.
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    std::memset(ReadImage() + 2 * kAuthFirst, 0, 2 * kAuthReadRegisters);
    StampTime(ReadImage());
  }
  if (!WriteAuthorizationData(ReadImage())) return FALSE;
  if (!WriteParamData(m_Run.m_EditImage, number)) return FALSE;
  if (!ReadParamByName(ReadImage(), number)) return FALSE;
  if (!VerifyReadBack(m_Run.m_EditImage, number)) return FALSE;
  if (checkAccess && !ReadParamByName(ReadImage(), ParamNumber::kAccessLevel)) return FALSE;
  ShowDeviceDesignation(&m_DeviceData);
  return TRUE;
}

BOOL CQ8::WriteParamList() {
  if (!ReadParamByName(ReadImage(), ParamNumber::kAccessLevel)) return FALSE;
  BOOL r = TRUE;
  bool coefficients = false;
  for (int number : m_Run.m_ParamList) {
    r = WriteParamByName(number, TRUE);
    if (gIsCalibrationPoint(number)) coefficients = true;
    if (!r) break;
  }
  if (r) r = ReadParamByName(ReadImage(), ParamNumber::kAccessLevel);
  // The meter recomputes its coefficients from the points: a write whose coefficients could not be
  // read back has not been seen through.
  if (r && coefficients) {
    r = ReadParamByName(ReadImage(), ParamNumber::kCoefK);
    if (r) r = ReadParamByName(ReadImage(), ParamNumber::kCoefB);
  }
  return r;
}

BOOL CQ8::WriteRegistersPreset(WORD address, const char* hexText) {
  // Checked before anything is sent: hex digits only, whole registers, at most one request of
  // 16 registers, and all of them inside the register image.
  const size_t digits = hexText ? std::strlen(hexText) : 0;
  if (hexText == nullptr || !IsValidPresetHex(hexText) ||
      address + digits / 4 > static_cast<size_t>(kRegisterCount)) {
    AddLog(kBadPreset);
    ShowMessage(kBadPreset, kCaptionInfo, MB_ICONINFORMATION);
    return FALSE;
  }
  const int n = static_cast<int>(digits / 2);
  BYTE bytes[kPresetMaxHexDigits / 2] = {};
  // The text is one big-endian number: its last pair becomes the first byte.
  for (int i = 0; i < n; ++i) gHexToByte(hexText + 2 * i, &bytes[n - 1 - i]);
  gSwapRegisterBytes(bytes, n);
  m_ModbusProtocol.m_QuietCodes.clear();
  m_ModbusProtocol.BuildWriteRequest(GetNetAddress(), address, static_cast<WORD>(n / 2),
                                     static_cast<BYTE>(n), bytes);
  const CTransmitChanel& ch = m_TransmitChanel;
  if (SendQueryTo(ch.m_Attempts, ch.m_AnswerTimeout, 1, 1) <= 0) return FALSE;
  return m_ModbusProtocol.CheckAnswer() > 0 ? TRUE : FALSE;
}
