/*
 * Times back-to-back libmodbus reads over TCP or RTU: both entry points only build a context and
 * hand it to one shared loop, which owns it from then on.
 */
#include "bench/libmodbus_client.h"

#include <modbus.h>

#include <vector>

#include "bench/cpu_clock.h"

namespace {

// Reads for runTime on a context made by one of libmodbus's constructors, then frees it.
ReadFigures timedReads(modbus_t* ctx, int count, std::chrono::milliseconds runTime) {
  using Clock = std::chrono::steady_clock;
  if (!ctx) return {};
  modbus_set_slave(ctx, 1);
  if (modbus_connect(ctx) != 0) {
    modbus_free(ctx);
    return {};
  }
  std::vector<uint16_t> regs(static_cast<size_t>(count));
  long trips = 0;
  bool ok = true;
  const double cpuBefore = gThreadCpuSeconds();
  const auto start = Clock::now();
  while (ok && Clock::now() - start < runTime) {
    ok = modbus_read_input_registers(ctx, 0, count, regs.data()) == count;
    trips += ok;
  }
  // The clock is checked only before a read, so the last one can overrun runTime; the rate
  // therefore divides by the measured time.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = gThreadCpuSeconds() - cpuBefore;
  modbus_close(ctx);
  modbus_free(ctx);
  if (!ok || elapsed <= 0 || trips == 0) return {};
  // 5000 trips in 0.5 s with 0.1 s of processor time give 10000 per second and 20 us each.
  return {static_cast<double>(trips) / elapsed, cpu / static_cast<double>(trips)};
}

}  // namespace

ReadFigures gLibmodbusRead(std::uint16_t port, int count, std::chrono::milliseconds runTime) {
  return timedReads(modbus_new_tcp("127.0.0.1", port), count, runTime);
}

ReadFigures gLibmodbusRtuRead(const char* path, int count, std::chrono::milliseconds runTime) {
  return timedReads(modbus_new_rtu(path, 115200, 'N', 8, 1), count, runTime);
}
