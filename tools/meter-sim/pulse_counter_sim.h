#pragma once

// The network pulse counter that measures the reference meters: 16 inputs counting pulses at set
// rates, stamped with its 20 kHz clock. Frames run from 0xFD to 0xFE with 0xFF escapes, a byte
// sum and the request's sequence byte echoed; commands: 0x05 permission, 0x01 version, 0x00 read
// a counter, 0x02 reset a counter, 0x10+n / 0x18+n set mask n.
//
//   CPulseCounterSim counter;
//   counter.SetManualClock(true);                    // time moves only by AdvanceClock
//   counter.SetRate(3, 400.0);                       // input 3: 400 pulses per second
//   ASSERT_TRUE(counter.StartUdp("127.0.0.2", 0));
//   counter.AdvanceClock(1.0);                       // the next read shows 400 more pulses

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/types.h"
#include "tools/meter-sim/sim_types.h"

struct SimCounterLogEntry {
  BYTE address = 0;
  BYTE sequence = 0;
  BYTE command = 0;
  std::vector<BYTE> data;
  bool answered = false;
  std::string fault;
};

class CPulseCounterSim {
 public:
  static constexpr int kInputs = 16;
  static constexpr int kTicksPerSecond = 20000;
  static constexpr BYTE kDefaultAddress = 0x80;
  // The permission code the counter expects in command 0x05 ("RS32" as a little-endian word).
  static constexpr DWORD kDefaultPermission = 0x32335352;

  CPulseCounterSim();
  ~CPulseCounterSim();
  CPulseCounterSim(const CPulseCounterSim&) = delete;
  CPulseCounterSim& operator=(const CPulseCounterSim&) = delete;

  bool StartUdp(const std::string& address = "127.0.0.1", WORD port = 0);
  bool StartTcp(const std::string& address = "127.0.0.1", WORD port = 0);
  void Stop();
  WORD Port() const;
  std::string LastError() const;

  void SetAddress(BYTE address);
  void SetPermissionCode(DWORD code);
  void SetVersion(BYTE version);
  void SetRate(int input, double pulsesPerSecond);
  void SetCount(int input, DWORD count);
  DWORD Count(int input) const;
  DWORD Ticks() const;
  WORD Mask(int n) const;
  // A manual clock stands still until AdvanceClock, so tests see exact counts.
  void SetManualClock(bool manual);
  void AdvanceClock(double seconds);
  // Answers this command with a NACK; negative: none.
  void SetNackCommand(int command);
  // NoAnswer, LateAnswer, BadChecksum (sum), StaleTransaction (another sequence byte),
  // Truncated, Noise and Echo apply; the others are ignored.
  void AddFault(const SimFault& fault);
  void ClearFaults();

  std::vector<SimCounterLogEntry> Log() const;
  void ClearLog();
  bool WaitForLog(size_t count, int ms) const;

  // The answer to one unescaped request frame (0xFD .. 0xFE), escaped; empty when the counter
  // stays silent. Exposed for tests of the framing.
  std::vector<BYTE> Answer(const std::vector<BYTE>& request);
  static std::vector<BYTE> Frame(const std::vector<BYTE>& inner);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
