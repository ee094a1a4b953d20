/*
 * Plays the modem's end of a line as a state machine fed with bytes. In command mode Feed echoes
 * and collects bytes up to a carriage return, RunLine carries out the line, and Answer appends the
 * result in the current reply form. A successful dial or ATO switches to data mode, where Feed
 * hands bytes on for the meter and watches for a guarded "+++". Public methods take m_Lock; the
 * private helpers run with it already held.
 */
#include "tools/meter-sim/modem_sim.h"

#include <algorithm>
#include <cctype>

#include "common/str_format.h"

namespace {

// Hayes result codes: number and word.
constexpr int kOk = 0;
constexpr int kConnect = 1;
constexpr int kNoCarrier = 3;
constexpr int kError = 4;
constexpr int kNoDialtone = 6;
constexpr int kBusy = 7;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void CModemSim::Answer(int code, const char* text, std::vector<BYTE>* reply) {
  std::string s = m_bVerbose ? gFormat("\r\n%s\r\n", text) : gFormat("%d\r", code);
  reply->insert(reply->end(), s.begin(), s.end());
}

// Restores only echo and word replies; carrier and mode stay as they are.
void CModemSim::Reset() {
  m_bEcho = true;
  m_bVerbose = true;
}

// Must not call a public method: Feed holds m_Lock, which is not recursive. Commands run from left
// to right, and those before an unknown letter keep their effect although the reply is ERROR.
// ATE0V1 sets both options and gets one OK.
void CModemSim::RunLine(const std::string& raw, std::vector<BYTE>* reply) {
  const std::string line = Upper(raw);
  m_Commands.push_back(raw);
  if (line.rfind("AT", 0) != 0) {
    if (!line.empty()) Answer(kError, "ERROR", reply);
    return;
  }
  std::string rest = line.substr(2);
  // Only the start of the text after AT is compared: with "Z" set, ATZ fails but ATE0Z does not.
  if (!m_ErrorOn.empty() && rest.rfind(Upper(m_ErrorOn), 0) == 0) {
    Answer(kError, "ERROR", reply);
    return;
  }
  size_t i = 0;
  auto digit = [&](int def) {
    if (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) return rest[i++] - '0';
    return def;
  };
  while (i < rest.size()) {
    char c = rest[i++];
    switch (c) {
      case ' ':
        break;
      case 'Z':
        digit(0);
        Reset();
        break;
      case 'E':
        m_bEcho = digit(0) != 0;
        break;
      case 'V':
        m_bVerbose = digit(0) != 0;
        break;
      case 'H':
        digit(0);
        m_bCarrier = false;
        m_bOnline = false;
        break;
      case 'O':
        digit(0);
        if (!m_bCarrier) {
          Answer(kNoCarrier, "NO CARRIER", reply);
          return;
        }
        m_bOnline = true;
        Answer(kConnect, "CONNECT", reply);
        return;
      case 'D': {
        // The number comes from raw to keep its case; i is already past the D, and 2 adds back the
        // AT. ATDT123 gives "T123", then "123". The number takes the rest of the line, so no
        // command can follow it.
        std::string number = raw.substr(2 + i);
        if (!number.empty() && (std::toupper(number[0]) == 'T' || std::toupper(number[0]) == 'P'))
          number.erase(0, 1);
        m_Number = number;
        switch (m_DialResult) {
          case SimDialResult::Connect:
            m_bCarrier = true;
            m_bOnline = true;
            // The formatted string is a temporary that lives until Answer returns, so its c_str()
            // stays valid for the call.
            Answer(kConnect, m_Speed > 0 ? gFormat("CONNECT %d", m_Speed).c_str() : "CONNECT", reply);
            break;
          case SimDialResult::Busy: Answer(kBusy, "BUSY", reply); break;
          case SimDialResult::NoCarrier: Answer(kNoCarrier, "NO CARRIER", reply); break;
          case SimDialResult::NoDialtone: Answer(kNoDialtone, "NO DIALTONE", reply); break;
          case SimDialResult::Error: Answer(kError, "ERROR", reply); break;
          case SimDialResult::Silent: break;
        }
        return;
      }
      case '+':
      case '&':
      case '\\':
      case '%':
        // Extended commands of an initialisation string: accepted as a whole.
        Answer(kOk, "OK", reply);
        return;
      // Accepted without effect; the value is passed over, so S7=45 is skipped whole.
      case 'Q':
      case 'X':
      case 'L':
      case 'M':
      case 'S':
        while (i < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[i])) || rest[i] == '=')) ++i;
        break;
      default:
        Answer(kError, "ERROR", reply);
        return;
    }
  }
  Answer(kOk, "OK", reply);
}

void CModemSim::Feed(const BYTE* data, size_t len, int lineSpeed, Clock::time_point now,
                     std::vector<BYTE>* reply, std::vector<BYTE>* toMeter) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const auto guard = std::chrono::milliseconds(m_GuardMs);
  for (size_t k = 0; k < len; ++k) {
    const BYTE b = data[k];
    if (m_bOnline) {
      // Only the first plus needs the silence before it; the next ones count because one is
      // already pending. A plus that comes too early goes to the meter as data.
      if (b == '+' && (m_PendingPlus > 0 || now - m_LastData >= guard)) {
        if (++m_PendingPlus == 3) {
          m_PendingPlus = 0;
          m_bOnline = false;  // the carrier stays up until ATH
          m_Commands.push_back("+++");
          Answer(kOk, "OK", reply);
        }
        continue;
      }
      // Another byte broke the sequence, so the held pluses were data and must go out ahead of it.
      toMeter->insert(toMeter->end(), m_PendingPlus, BYTE{'+'});
      m_PendingPlus = 0;
      toMeter->push_back(b);
      m_LastData = now;
      continue;
    }
    // Dropped before the echo, so a client at the wrong speed gets nothing back at all.
    if (m_Speed > 0 && lineSpeed > 0 && lineSpeed != m_Speed) continue;
    if (m_bEcho) reply->push_back(b);
    if (b == '\r') {
      std::string line = m_Line;
      m_Line.clear();
      RunLine(line, reply);
      // The guard time starts at the connection; otherwise a "+++" right after CONNECT would be
      // measured from older traffic.
      if (m_bOnline) m_LastData = now;
    } else if (b != '\n' && m_Line.size() < 256) {
      m_Line.push_back(static_cast<char>(b));
    }
  }
  if (m_bOnline && m_PendingPlus == 0 && len > 0) m_LastData = now;
}

bool CModemSim::PassToLine(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_bOnline) return false;
  m_LastData = now;
  return true;
}

void CModemSim::SetDialResult(SimDialResult result) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_DialResult = result;
}

void CModemSim::SetSpeed(int bps) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Speed = bps;
}

void CModemSim::SetGuardMs(int ms) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_GuardMs = ms;
}

void CModemSim::SetErrorOn(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_ErrorOn = prefix;
}

bool CModemSim::IsOnline() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bOnline;
}

std::string CModemSim::LastNumber() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Number;
}

std::vector<std::string> CModemSim::Commands() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Commands;
}
