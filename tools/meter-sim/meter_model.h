#pragma once

// The meter behind every channel: its register space, access levels, readings, calibration
// registers and device files, answering one Modbus request at a time. Thread-safe: the channel
// thread answers while a test sets registers.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/types.h"
#include "tools/meter-sim/sim_types.h"

class CMeterModel {
 public:
  // Registers 0 to 1999: the program's image holds 0 to 1001, its debug page reads further.
  static constexpr int kRegisterCount = 2000;
  static constexpr WORD kDeviceType = 0x1701;
  static constexpr int kMaxReadRegisters = 125;
  static constexpr int kMaxWriteRegisters = 123;

  CMeterModel();

  // One request (address, function, data; no checksum) to its answer in the same form. An empty
  // answer means the meter stays silent (another address, or a broadcast). The entry describes
  // what was received; lowByteFirst sends and takes register contents low byte first.
  std::vector<BYTE> Process(const std::vector<BYTE>& adu, bool lowByteFirst, SimLogEntry* entry);

  void SetAddress(BYTE address);
  BYTE Address() const;
  void SetRegister(WORD reg, WORD value);
  WORD Register(WORD reg) const;
  void SetRegisters(WORD first, const std::vector<WORD>& values);
  std::vector<WORD> Registers(WORD first, WORD count) const;
  void SetReadingsFrozen(bool frozen);
  void SetAdcCode(float code);
  void SetErrorWordCycle(const std::vector<DWORD>& words);

  void SetPassword(const std::string& password);
  void SetContactClosed(bool closed);
  void SetKeyTransform(std::function<void(BYTE*)> transform);
  void SetAccessLevel(WORD level);
  WORD AccessLevel() const;
  std::vector<BYTE> LastChallenge() const;

  void SetFiles(const std::vector<SimFile>& files);
  std::vector<SimFile> Files() const;
  void SetArchiveSize(int records);
  void DamageRecord(int file, int record);

  void AddException(const SimExceptionRule& rule);
  // A register the meter sets by itself: a write to it is taken and acknowledged, and the
  // register keeps value. Cleared with the exceptions.
  void HoldRegister(WORD reg, WORD value);
  void ClearExceptions();

  // The records the standard archive holds, with their CRC-32; exposed for tests.
  static std::vector<BYTE> MakeEventRecord(int index, bool kind4);
  static std::vector<BYTE> MakeValueRecord(int index, WORD kind);
  static void SealRecord(std::vector<BYTE>* record);

 private:
  using Clock = std::chrono::steady_clock;

  std::vector<BYTE> ReadRegisters(const std::vector<BYTE>& adu, bool lowFirst, SimLogEntry* e);
  std::vector<BYTE> WriteRegisters(const std::vector<BYTE>& adu, bool lowFirst, SimLogEntry* e);
  std::vector<BYTE> ReadFileRecord(const std::vector<BYTE>& adu, bool lowFirst, SimLogEntry* e);
  std::vector<BYTE> Exception(BYTE function, BYTE code, bool longForm, SimLogEntry* e) const;
  bool MatchException(const SimLogEntry& e, BYTE* code, bool* longForm);
  BYTE CheckWriteAccess(WORD first, WORD count) const;
  BYTE AcceptAuthorization(const std::vector<WORD>& block);
  void IssueChallenge();
  void UpdateReadings();
  void UpdateLevelRegister();
  void RecomputeCoefficients();
  void StoreClock();
  void TakeClockWrite();
  void PutFloat(WORD reg, float v);
  float GetFloat(WORD reg) const;
  void PutDword(WORD reg, DWORD v);
  void PutDouble(WORD reg, double v);
  double GetDouble(WORD reg) const;
  void PutText(WORD reg, const char* text, int bytes);
  std::vector<WORD> FileRecordWords(const SimFile& file, int record) const;

  mutable std::mutex m_Lock;
  BYTE m_Address = 1;
  std::vector<WORD> m_Regs;
  bool m_bFrozen = false;
  float m_AdcBase = 55000.0f;
  unsigned m_Polls = 0;
  std::vector<DWORD> m_ErrorCycle;
  Clock::time_point m_Start;
  Clock::time_point m_LastUpdate;
  long long m_ClockOffsetS = 0;
  std::string m_Password = "12345";
  bool m_bContact = false;
  WORD m_Granted = 0;  // bits 1 and 2 earned by password and key
  std::function<void(BYTE*)> m_KeyTransform;
  std::vector<BYTE> m_Challenge;
  bool m_bChallengeOpen = false;
  unsigned m_ChallengeSeed = 0x1234567u;
  std::vector<SimFile> m_Files;
  std::vector<SimExceptionRule> m_Rules;
  std::vector<std::pair<WORD, WORD>> m_Held;  // register, the value it keeps
};
