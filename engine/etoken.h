#pragma once

// The smart-card token that answers a meter's access challenge. Its vendor library is loaded for
// each single challenge and released right after, so nothing of it outlives one answer.

#include <string>

#include "common/types.h"

// The token's key set that enciphers the meter's challenge, unless the profile names another.
constexpr BYTE kETokenDefaultEnvironment = 1;

// Where the token's library is and what the token was personalised with. The window fills it
// from the profile; the defaults are the values the tokens were personalised with.
struct ETokenSettings {
  // Absolute path of the vendor library. Empty or relative means "no token", so that a library
  // is never looked up on the search path or in the working folder, where anyone could place one.
  std::string m_LibraryPath;
  std::string m_ReaderName = "LUF qlsd 9";
  BYTE m_SecurityEnvironment = kETokenDefaultEnvironment;
};

// The entry points of the vendor library that are ever called; the rest only have to exist.
struct ETokenLibrary {
  void* m_hModule = nullptr;
  int (*etInitialize)(int) = nullptr;
  int (*etFinalize)() = nullptr;
  int (*etCreateTalkerA)(const char* reader, int* handle, int flags) = nullptr;
  int (*etDestroyTalker)(int handle) = nullptr;
  int (*etLockReader)(int handle) = nullptr;
  int (*etUnlockReader)(int handle) = nullptr;
  int (*os4ApduSelectFile)(int handle, int, int, int, int) = nullptr;
  int (*os4ApduMSERestore)(int handle, int environment) = nullptr;
  int (*os4ApduPSOEnc)(int handle, const BYTE* in, int len, BYTE** result, int* resultLength,
                       int flags) = nullptr;
  bool m_bInitialized = false;
};

// 0 when the library is loaded, fully bound and initialised; on any failure nothing stays loaded.
int LoadETokenLibrary(ETokenLibrary& lib, const std::string& path);
void FreeETokenLibrary(ETokenLibrary& lib);

class RMApduTalker {
 public:
  RMApduTalker(const ETokenLibrary& lib, const std::string& readerName);
  ~RMApduTalker();
  RMApduTalker(const RMApduTalker&) = delete;
  RMApduTalker& operator=(const RMApduTalker&) = delete;

  // Each returns the library's result, 0 meaning success.
  int Create();
  int Destroy();
  int Lock();
  int Unlock();
  int Handle() const { return m_hTalker; }

 private:
  const ETokenLibrary& m_Lib;
  int m_hTalker = 0;
  std::string m_ReaderName;
  bool m_bCreated = false;
};

// The reason of the last failed gETokenEncrypt; it is only ever touched on the worker thread.
extern std::string gETokenError;

// Replaces data[0 .. len) by its encipherment in the token of the settings' reader; on failure
// data is unchanged and gETokenError tells why.
BOOL gETokenEncrypt(const ETokenSettings& settings, BYTE* data, int len);
// The three token commands of one encipherment; out receives len bytes only on success.
BOOL gETokenPsoEncrypt(const ETokenLibrary& lib, const RMApduTalker& talker, BYTE environment,
                       int len, const BYTE* in, BYTE* out);
