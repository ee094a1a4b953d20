#pragma once

// The reference server: libmodbus's own Modbus TCP server (modbus_receive, modbus_reply) on
// 127.0.0.1, in a thread of its own pinned to one core. It answers at once from its register
// mapping, so a client that runs on the same core pays for its own work and the server's, and no
// wake-up of another core hides what either client spends. Its header defines TRUE and FALSE as
// macros, so it is kept out of every file that includes the program's own headers.

#include <cstdint>
#include <memory>

class CLibmodbusServer {
 public:
  CLibmodbusServer();
  ~CLibmodbusServer();
  CLibmodbusServer(const CLibmodbusServer&) = delete;
  CLibmodbusServer& operator=(const CLibmodbusServer&) = delete;

  // Listens on an ephemeral port of 127.0.0.1 and serves one client at a time on core cpu, with
  // 125 input registers from 0; false when it cannot listen.
  bool Start(int cpu);
  std::uint16_t Port() const;
  // Processor seconds the server's thread has used so far.
  double CpuSeconds() const;
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> m_pState;
};
