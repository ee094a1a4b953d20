#pragma once

// A pseudo-terminal pair for the serial tests: the link opens the slave through the COM-port
// map, the test plays the device on the master.

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/types.h"
#include "link/com_port_map.h"

class CPtyPair {
 public:
  // Maps COM port comPort to the slave side.
  explicit CPtyPair(int comPort) : m_ComPort(comPort) {
    m_Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_Master >= 0 && grantpt(m_Master) == 0 && unlockpt(m_Master) == 0) {
      char name[128];
      if (ptsname_r(m_Master, name, sizeof name) == 0) m_SlavePath = name;
    }
    gSetComPortPath(m_ComPort, m_SlavePath);
  }
  ~CPtyPair() {
    gSetComPortPath(m_ComPort, "");
    if (m_Master >= 0) close(m_Master);
  }
  CPtyPair(const CPtyPair&) = delete;
  CPtyPair& operator=(const CPtyPair&) = delete;

  // The device side goes away, as when an adapter is pulled.
  void CloseMaster() {
    if (m_Master >= 0) close(m_Master);
    m_Master = -1;
  }

  bool Ok() const { return m_Master >= 0 && !m_SlavePath.empty(); }
  const std::string& SlavePath() const { return m_SlavePath; }

  void Write(const std::vector<BYTE>& bytes) const { Write(bytes.data(), bytes.size()); }
  void Write(const std::string& text) const { Write(reinterpret_cast<const BYTE*>(text.data()), text.size()); }
  void Write(const BYTE* p, size_t n) const {
    while (n > 0) {
      const ssize_t w = write(m_Master, p, n);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  // Reads until count bytes have come or ms pass with nothing new.
  std::vector<BYTE> Read(size_t count, int ms = 5000) const {
    std::vector<BYTE> got;
    while (got.size() < count) {
      pollfd p{m_Master, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) break;
      BYTE buf[4096];
      const ssize_t n = read(m_Master, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  // Reads until the text has come (true) or ms pass with nothing new.
  bool ReadUntil(const std::string& text, std::string* seen = nullptr, int ms = 5000) const {
    std::string got;
    while (got.find(text) == std::string::npos) {
      pollfd p{m_Master, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) break;
      char buf[4096];
      const ssize_t n = read(m_Master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    if (seen) *seen = got;
    return got.find(text) != std::string::npos;
  }

 private:
  int m_ComPort;
  int m_Master = -1;
  std::string m_SlavePath;
};
