#pragma once

// The meter simulator: the meter's side of every channel and framing, started in-process by tests
// and by the meter-sim program.
//
// Usage from a test:
//   CMeterSim sim;                                   // address 1, register 0 = 0x1701
//   ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0));       // Modbus TCP on any free port
//   WORD port = sim.Port();                          // point the link at 127.0.0.1:port
//   sim.SetReadingsFrozen(true);                     // readings stay as set from now on
//   sim.SetFloat(100, 2.5f);                         // the flow register
//   sim.AddFault({SimFaultKind::NoAnswer, 2});       // the next two requests go unanswered
//   sim.AddFault({SimFaultKind::HeldAnswer, 1});     // the next answer waits for ReleaseHeldAnswer
//   ... run the link or the engine ...
//   ASSERT_TRUE(sim.WaitForLog(3, 10000));           // three requests seen (no sleeps in tests)
//   auto log = sim.Log();                            // every request, exception and write
//   sim.Stop();                                      // also done by the destructor
//
// Other channels: StartUdp, StartSerial (own pseudo-terminal when device is empty; the client
// opens DevicePath()), StartModem (a Hayes modem in front of the serial side), StartSharedMemory
// (attaches to "/q8cfg-map-<n>" as one more subscriber). One channel per object; Stop before
// starting another. Every setter may be called from any thread, also while the channel runs.
//
// Register contents travel high byte first, as the Modbus rules say, except on the shared-memory
// channel, where the program copies register bytes as they come: there the meter sends and takes
// every register low byte first (SetLowByteFirst overrides the choice for any channel).
//
// UDP on one host: the simulator holds its port, so a client that wants to bind the same port
// number (as the program's link does) finds it taken and sends from another one; every answer
// goes back to the address and port its request came from.
//
// The pseudo-terminal: the simulator keeps its slave side open and lifts the exclusive use that
// a client sets, so that the client can close and open the line again as often as it likes.
//
// The pulse counter is a separate object beside the meter: see pulse_counter_sim.h.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/types.h"
#include "tools/meter-sim/modem_sim.h"
#include "tools/meter-sim/sim_types.h"

class CMeterModel;

class CMeterSim {
 public:
  CMeterSim();
  ~CMeterSim();
  CMeterSim(const CMeterSim&) = delete;
  CMeterSim& operator=(const CMeterSim&) = delete;

  // Each Start returns false with LastError() set when the channel cannot be opened.
  // TCP: port 0 binds any free port; framing Modbus TCP or one of the RTU-form framings.
  bool StartTcp(const std::string& address = "127.0.0.1", WORD port = 0,
                SimFraming framing = SimFraming::ModbusTcp);
  bool StartUdp(const std::string& address = "127.0.0.1", WORD port = 0,
                SimFraming framing = SimFraming::ModbusTcp);
  // Empty device: the simulator opens a pseudo-terminal and keeps its slave side in raw mode.
  bool StartSerial(const std::string& device = "", SimFraming framing = SimFraming::Rtu);
  // The same line with a Hayes modem in front: AT commands until CONNECT, then the meter.
  bool StartModem(const std::string& device = "", SimFraming framing = SimFraming::Rtu);
  bool StartSharedMemory(int channel = 0);
  void Stop();
  bool IsRunning() const;

  WORD Port() const;                 // bound TCP or UDP port
  std::string DevicePath() const;    // serial or modem device the client opens
  std::string SharedMemoryName() const;
  std::string LastError() const;
  SimChannel Channel() const;
  // The channel's running state as text, for the program's start-up line.
  std::string Describe() const;

  // The meter.
  void SetAddress(BYTE address);
  BYTE Address() const;
  void SetRegister(WORD reg, WORD value);
  WORD Register(WORD reg) const;
  void SetRegisters(WORD first, const std::vector<WORD>& values);
  std::vector<WORD> Registers(WORD first, WORD count) const;
  // 32- and 64-bit values: lowest-numbered register holds the least significant 16 bits.
  void SetDword(WORD reg, DWORD value);
  DWORD Dword(WORD reg) const;
  void SetFloat(WORD reg, float value);
  float Float(WORD reg) const;
  void SetDouble(WORD reg, double value);
  double Double(WORD reg) const;
  // Register 1, the firmware word (0x30C and above: coefficients also need the key).
  void SetFirmwareVersion(WORD version);
  // The readings block 100..117, the clock 590..592 and the coil current 1000 change at every
  // read unless frozen; a frozen meter answers what was last set.
  void SetReadingsFrozen(bool frozen);
  // Base ADC code of the simulated flow; the meter derives the flow from it by its coefficients.
  void SetAdcCode(float code);
  // The error word (register 102) of successive reads runs through these values; empty: it
  // keeps what was set.
  void SetErrorWordCycle(const std::vector<DWORD>& words);

  // The access model.
  void SetPassword(const std::string& password);
  void SetContactClosed(bool closed);
  // Transforms the 16-byte challenge into the answer the meter expects; default
  // gSimDefaultKeyTransform.
  void SetKeyTransform(std::function<void(BYTE* block16)> transform);
  // Register 200 as the meter reports it (bits 1 password, 2 key, 4 contact).
  void SetAccessLevel(WORD level);
  WORD AccessLevel() const;
  // The last challenge put into registers 201..208.
  std::vector<BYTE> LastChallenge() const;

  // Device files: number 1.. of the list; record 0 is the directory entry.
  void SetFiles(const std::vector<SimFile>& files);
  std::vector<SimFile> Files() const;
  // Standard set of files: events (kinds 1, 4) and value archives (kinds 2, 3, 5), each of
  // records valid records.
  void SetArchiveSize(int records);
  // Flips a bit of the record's CRC-32 (record 1..count of file 1..).
  void DamageRecord(int file, int record);

  // Faults and exceptions.
  void AddFault(const SimFault& fault);
  // A HeldAnswer fault keeps the simulator's answer back until this is called (or the simulator
  // stops); requests that come meanwhile are answered after it, in order.
  bool WaitForHeldAnswer(int ms) const;  // false when no answer is held within ms
  void ReleaseHeldAnswer();
  void AddException(const SimExceptionRule& rule);
  // A register the meter sets by itself: writes are acknowledged, the register keeps value.
  void HoldRegister(WORD reg, WORD value);
  void ClearFaults();  // faults, exception rules and held registers
  // TCP: every open connection is reset, as by a meter that restarts; returns once done.
  void ResetConnections();

  // What the meter received, oldest first.
  std::vector<SimLogEntry> Log() const;
  void ClearLog();
  // Waits until the log holds at least count entries; false after ms milliseconds.
  bool WaitForLog(size_t count, int ms) const;
  // The modem of StartModem.
  void SetModemDialResult(SimDialResult result);
  void SetModemSpeed(int bps);  // the only speed it answers at; 0 any
  void SetModemGuardMs(int ms); // silence needed before "+++"
  void SetModemErrorOn(const std::string& commandPrefix);  // e.g. "Z" answers ATZ with ERROR
  bool IsModemOnline() const;
  std::vector<std::string> ModemCommands() const;
  // Speed of a device given to StartSerial or StartModem (a pseudo-terminal ignores it).
  void SetLineSpeed(int bps);

  // Order of register bytes on the wire (see the top of this file).
  void SetLowByteFirst(bool lowFirst);
  // Lines of traffic for the program's verbose mode; called on the simulator's thread.
  void SetTrafficCallback(std::function<void(const std::string& line)> callback);

  CMeterModel& Model();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
