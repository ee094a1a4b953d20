#pragma once

// A Hayes modem between the line and the meter: it answers AT commands until a dial connects,
// then passes the data through until "+++" after a guard time returns it to command mode.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/types.h"

enum class SimDialResult { Connect, Busy, NoCarrier, NoDialtone, Error, Silent };

class CModemSim {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes from the line. What the modem answers goes to reply; in data mode the bytes for the
  // meter go to toMeter. lineSpeed is the speed the line runs at (0 unknown): a modem set to
  // another speed hears only noise and stays silent.
  void Feed(const BYTE* data, size_t len, int lineSpeed, Clock::time_point now,
            std::vector<BYTE>* reply, std::vector<BYTE>* toMeter);
  // The meter's bytes pass only while connected; the time counts as traffic for the guard.
  bool PassToLine(Clock::time_point now);

  void SetDialResult(SimDialResult result);
  void SetSpeed(int bps);  // 0: answers at any speed
  void SetGuardMs(int ms);
  // Commands beginning with this text (after "AT") are answered ERROR; empty: none.
  void SetErrorOn(const std::string& prefix);
  bool IsOnline() const;
  std::string LastNumber() const;
  std::vector<std::string> Commands() const;  // every command line heard, oldest first

 private:
  void RunLine(const std::string& line, std::vector<BYTE>* reply);
  void Answer(int code, const char* text, std::vector<BYTE>* reply);
  void Reset();

  mutable std::mutex m_Lock;
  SimDialResult m_DialResult = SimDialResult::Connect;
  int m_Speed = 0;
  int m_GuardMs = 500;
  std::string m_ErrorOn;
  bool m_bEcho = true;
  bool m_bVerbose = true;
  bool m_bOnline = false;
  bool m_bCarrier = false;
  std::string m_Line;
  int m_PendingPlus = 0;
  Clock::time_point m_LastData{};
  std::string m_Number;
  std::vector<std::string> m_Commands;
};
