/*
 * Runs a libmodbus TCP server in one background thread. Start builds the context, the register
 * mapping and the listening socket before it launches the thread, which then accepts and answers
 * clients. Stop raises an atomic flag, wakes a waiting accept, joins the thread and only then
 * frees what the two sides shared.
 */
#include "bench/libmodbus_server.h"

#include <modbus.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "bench/cpu_clock.h"

namespace {

constexpr int kInputRegisters = 125;

}  // namespace

struct CLibmodbusServer::State {
  modbus_t* ctx = nullptr;
  modbus_mapping_t* map = nullptr;
  int listenSocket = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  pthread_t handle{};

  // One client after another, each until it closes its connection.
  void Serve(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread, so only the server's thread is pinned here.
    sched_setaffinity(0, sizeof set, &set);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop.load()) {
      if (modbus_tcp_accept(ctx, &listenSocket) < 0) break;
      for (;;) {
        const int n = modbus_receive(ctx, query);
        if (n < 0) break;
        if (n > 0) modbus_reply(ctx, query, n, map);
      }
      close(modbus_get_socket(ctx));
      modbus_set_socket(ctx, -1);
    }
  }
};

CLibmodbusServer::CLibmodbusServer() : m_pState(std::make_unique<State>()) {}

CLibmodbusServer::~CLibmodbusServer() { Stop(); }

bool CLibmodbusServer::Start(int cpu) {
  State& s = *m_pState;
  s.ctx = modbus_new_tcp("127.0.0.1", 0);
  s.map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, 0, kInputRegisters);
  if (!s.ctx || !s.map) return false;
  for (int i = 0; i < kInputRegisters; ++i) s.map->tab_input_registers[i] = static_cast<uint16_t>(i);
  s.listenSocket = modbus_tcp_listen(s.ctx, 1);
  if (s.listenSocket < 0) return false;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(s.listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  // Port 0 let the system choose, so the real one is read back, in network byte order.
  s.port = ntohs(address.sin_port);
  s.thread = std::thread([&s, cpu] { s.Serve(cpu); });
  s.handle = s.thread.native_handle();
  return true;
}

std::uint16_t CLibmodbusServer::Port() const { return m_pState->port; }

double CLibmodbusServer::CpuSeconds() const {
  clockid_t clock{};
  // Before Start and after the join there is no thread to ask, so the handle is left alone and the
  // result is 0.
  if (!m_pState->thread.joinable() || pthread_getcpuclockid(m_pState->handle, &clock) != 0) return 0;
  return gCpuClockSeconds(clock);
}

void CLibmodbusServer::Stop() {
  State& s = *m_pState;
  s.stop = true;
  // A listening socket shut down ends the accept that waits on it.
  if (s.listenSocket >= 0) shutdown(s.listenSocket, SHUT_RDWR);
  // Serve uses ctx and map, so the join precedes their release; a client still connected holds it
  // up until it closes.
  if (s.thread.joinable()) s.thread.join();
  if (s.listenSocket >= 0) close(s.listenSocket);
  s.listenSocket = -1;
  if (s.map) modbus_mapping_free(s.map);
  s.map = nullptr;
  if (s.ctx) modbus_free(s.ctx);
  s.ctx = nullptr;
}
