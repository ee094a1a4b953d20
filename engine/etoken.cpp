#include "engine/etoken.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "common/str_format.h"

std::string gETokenError;

namespace {

// Every name the vendor library must export before it is trusted; a library that lacks any of
// them is taken for a wrong or damaged one, even though only nine are ever called.
constexpr const char* kETokenNames[] = {
    "etInitialize", "etFinalize", "etCreateTalkerA", "etDestroyTalker", "etLockReader",
    "etUnlockReader", "etStartListen", "etStopListen", "etListReadersA", "etGetReaderChangedA",
    "etGetReaderInfoA", "etGetTokenUnique", "os4ApduResetSecState", "os4ApduPhaseControl",
    "os4ApduFileActivation", "os4ApduExtAuthenticate", "os4ApduVerify", "os4ApduVerifySM",
    "os4ApduGetData", "os4ApduWriteBinary", "os4ApduWriteBinarySM", "os4ApduReadBinary",
    "os4ApduReadBinarySM", "os4ApduIncreaseRecord", "os4ApduDecreaseRecord", "os4ApduAppendRecord",
    "os4ApduAppendTLV", "os4ApduWriteTLV", "os4ApduReadTLV", "os4ApduWriteRecord",
    "os4ApduReadRecord", "os4ApduGetChallenge", "os4ApduGiveChallenge", "os4ApduSelectFile",
    "os4ApduCreateFile", "os4ApduDeleteFile", "os4ApduAdminFile", "os4ApduDirectory",
    "os4ApduMSERestore", "os4ApduCSESet", "os4ApduGenKeyPair", "os4ApduPSOVerifyChecksum",
    "os4ApduPSOComputeChecksum", "os4ApduChangeRefData", "os4ApduCreateBS", "os4ApduCreateSE",
    "os4ApduPSOEnc", "os4ApduPSODec", "os4ApduPSOHash", "os4ApduPSOSign", "os4ApduPSOVerify",
    "os4ApduPSOVerifyHash", "os4GetProperty", "os4SetProperty", "os4Login", "os4LoginAdmin",
    "os4Logout", "os4ChangePassword", "os4ChangePasswordAdmin", "os4CreatePassword",
    "os4GetFileInfoA", "os4DeleteA", "os4DirectoryA", "os4CreateDirectoryA", "os4CreateFileA",
    "os4ReadBinaryFileA", "os4WriteBinaryFileA", "os4ReadTLVFileA", "os4WriteTLVFileA",
    "os4AppendTLVFileA", "os4RSADelete", "os4RSAGetKeyInfo", "os4RSAList", "os4RSAGenKeyPair",
    "os4RSARaise", "os4RSAImport", "os4RSAExport", "os4DESOperation", "os4DESList", "os4DESImport",
    "os4DESDelete", "os4DESGetKeyInfo", "os4CertGetInfo", "os4CertList", "os4CertCreate",
    "os4CertWrite", "os4CertRead", "os4CertDelete", "r2ApduVerify", "r2ApduChangeCode",
    "r2ApduResetSecState", "r2ApduCreateFile", "r2ApduDeleteFile", "r2ApduReadBinaryFile",
    "r2ApduWriteBinaryFile", "r2ApduWriteKey", "r2ApduDirectory", "r2ApduDesxOperation",
    "r2ApduSelectFile", "r2ApduGetConfig", "r2ApduGetConfig2", "r2GetFileInfoA", "r2DeleteA",
    "r2CreateFileA", "r2CreateKeyA", "r2CreateDirectoryA", "r2DirectoryA", "r2WriteFileA",
    "r2WriteKeyA", "r2ReadFileA", "r2DesxA", "r2Login", "r2Logout", "r2ChangePassword",
    "r2GetTokenInfo", "r2AppGetPathA", "r2AppDelete", "r2GetTokenNameA", "r2SetTokenNameA",
    "r2EncStoreA", "r2EncLoadA", "r2EncGetFileInfoA", "r2EncDeleteA",
};
static_assert(sizeof(kETokenNames) / sizeof(kETokenNames[0]) == 123);

constexpr int kETokenNoLibrary = 126;           // the library is absent or refused
constexpr int kETokenBindFailed = static_cast<int>(0x80004005u);  // a name is missing

constexpr const char* kTextInitFailed = "Не удалось инициализировать работу с электронным ключом!";
constexpr const char* kTextNoToken =
    "Ошибка выполнения: вероятнее всего отсутствует электронный ключ!";
constexpr const char* kTextLockFailed = "Ошибка блокировки RMApduTalker!";
constexpr const char* kTextSelectFailed = "Ошибка os4ApduSelectMF!";
constexpr const char* kTextRestoreFailed =
    "Ошибка выполнения: возможно электронный ключ не \"прошит\"!";
constexpr const char* kTextEncFailed = "Ошибка os4ApduPSOEnc!";

template <typename Fn>
void BindEntry(void* module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(dlsym(module, name));
}

bool HasAllNames(void* module) {
  for (const char* name : kETokenNames) {
    if (!dlsym(module, name)) return false;
  }
  return true;
}

void BindCalledEntries(ETokenLibrary& lib) {
  BindEntry(lib.m_hModule, "etInitialize", lib.etInitialize);
  BindEntry(lib.m_hModule, "etFinalize", lib.etFinalize);
  BindEntry(lib.m_hModule, "etCreateTalkerA", lib.etCreateTalkerA);
  BindEntry(lib.m_hModule, "etDestroyTalker", lib.etDestroyTalker);
  BindEntry(lib.m_hModule, "etLockReader", lib.etLockReader);
  BindEntry(lib.m_hModule, "etUnlockReader", lib.etUnlockReader);
  BindEntry(lib.m_hModule, "os4ApduSelectFile", lib.os4ApduSelectFile);
  BindEntry(lib.m_hModule, "os4ApduMSERestore", lib.os4ApduMSERestore);
  BindEntry(lib.m_hModule, "os4ApduPSOEnc", lib.os4ApduPSOEnc);
}

void Unload(ETokenLibrary& lib) {
  if (lib.m_hModule) dlclose(lib.m_hModule);
  lib = ETokenLibrary{};
}

}  // namespace

int LoadETokenLibrary(ETokenLibrary& lib, const std::string& path) {
  FreeETokenLibrary(lib);
  if (path.empty() || path.front() != '/') return kETokenNoLibrary;
  lib.m_hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.m_hModule) return kETokenNoLibrary;
  if (!HasAllNames(lib.m_hModule)) {
    Unload(lib);
    return kETokenBindFailed;
  }
  BindCalledEntries(lib);
  int result = lib.etInitialize(0);
  if (result != 0) {
    // Not initialised, so not finalised either; only the module goes.
    Unload(lib);
    return result;
  }
  lib.m_bInitialized = true;
  return 0;
}

void FreeETokenLibrary(ETokenLibrary& lib) {
  if (!lib.m_hModule) return;
  if (lib.m_bInitialized && lib.etFinalize) lib.etFinalize();
  Unload(lib);
}

RMApduTalker::RMApduTalker(const ETokenLibrary& lib, const std::string& readerName)
    : m_Lib(lib), m_ReaderName(readerName) {}

RMApduTalker::~RMApduTalker() { Destroy(); }

int RMApduTalker::Create() {
  int result = m_Lib.etCreateTalkerA(m_ReaderName.c_str(), &m_hTalker, 0);
  m_bCreated = (result == 0);
  return result;
}

// Only a talker that was created is destroyed, and only once, whoever asks first.
int RMApduTalker::Destroy() {
  if (!m_bCreated) return 0;
  m_bCreated = false;
  int result = m_Lib.etDestroyTalker(m_hTalker);
  m_hTalker = 0;
  return result;
}

int RMApduTalker::Lock() { return m_Lib.etLockReader(m_hTalker); }

int RMApduTalker::Unlock() { return m_Lib.etUnlockReader(m_hTalker); }

BOOL gETokenPsoEncrypt(const ETokenLibrary& lib, const RMApduTalker& talker, BYTE environment,
                       int len, const BYTE* in, BYTE* out) {
  if (lib.os4ApduSelectFile(talker.Handle(), 0, 0, 0, 0) != 0) {
    gETokenError = kTextSelectFailed;
    return FALSE;
  }
  if (lib.os4ApduMSERestore(talker.Handle(), environment) != 0) {
    gETokenError = kTextRestoreFailed;
    return FALSE;
  }
  BYTE* result = nullptr;
  int resultLength = 0;
  if (lib.os4ApduPSOEnc(talker.Handle(), in, len, &result, &resultLength, 0) != 0) {
    gETokenError = kTextEncFailed;
    return FALSE;
  }
  // The answer must cover the whole challenge; a shorter one would be copied from memory the
  // library never filled.
  if (!result || resultLength < len) {
    gETokenError = gFormat("%s (%d из %d байт)", kTextEncFailed, result ? resultLength : 0, len);
    return FALSE;
  }
  std::memcpy(out, result, static_cast<size_t>(len));
  return TRUE;
}

BOOL gETokenEncrypt(const ETokenSettings& settings, BYTE* data, int len) {
  // A challenge of 1 to 255 bytes is what the token's commands carry.
  if (!data || len <= 0 || len > 255) {
    gETokenError = kTextEncFailed;
    return FALSE;
  }
  ETokenLibrary lib;
  if (LoadETokenLibrary(lib, settings.m_LibraryPath) != 0) {
    gETokenError = kTextInitFailed;
    return FALSE;
  }
  BOOL ok = FALSE;
  {
    RMApduTalker talker(lib, settings.m_ReaderName);
    // The answer goes to a copy first: the caller's bytes change only when every step succeeded.
    std::vector<BYTE> answer(static_cast<size_t>(len));
    if (talker.Create() != 0) {
      gETokenError = kTextNoToken;
    } else if (talker.Lock() != 0) {
      gETokenError = kTextLockFailed;
    } else if (gETokenPsoEncrypt(lib, talker, settings.m_SecurityEnvironment, len, data,
                                 answer.data())) {
      talker.Unlock();
      std::memcpy(data, answer.data(), answer.size());
      ok = TRUE;
    }
    talker.Destroy();
  }
  FreeETokenLibrary(lib);
  return ok;
}
