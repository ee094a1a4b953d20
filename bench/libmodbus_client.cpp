#include "bench/libmodbus_client.h"

#include <modbus.h>

#include <vector>

double gLibmodbusReadRate(std::uint16_t port, int count, std::chrono::milliseconds runTime) {
  using Clock = std::chrono::steady_clock;
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (!ctx) return 0;
  modbus_set_slave(ctx, 1);
  if (modbus_connect(ctx) != 0) {
    modbus_free(ctx);
    return 0;
  }
  std::vector<uint16_t> regs(static_cast<size_t>(count));
  long trips = 0;
  bool ok = true;
  const auto start = Clock::now();
  while (ok && Clock::now() - start < runTime) {
    ok = modbus_read_registers(ctx, 0, count, regs.data()) == count;
    trips += ok;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  modbus_close(ctx);
  modbus_free(ctx);
  return ok && elapsed > 0 ? static_cast<double>(trips) / elapsed : 0;
}
