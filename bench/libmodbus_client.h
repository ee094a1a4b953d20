#pragma once

// The reference client: libmodbus's TCP and RTU masters. Its header defines TRUE and FALSE as
// macros, so it is kept out of every file that includes the program's own headers.

#include <chrono>
#include <cstdint>

// What a client's reads cost: round trips per second, and the processor time of the reading
// thread per round trip. Both 0 when the connection or a read fails.
struct ReadFigures {
  double rate = 0;
  double cpuSeconds = 0;
};

// Reads of count input registers (function 4, as the engine reads a block) from 0 of unit 1 at
// 127.0.0.1:port, repeated for runTime.
ReadFigures gLibmodbusRead(std::uint16_t port, int count, std::chrono::milliseconds runTime);

// The same over Modbus RTU on the serial device at path (115200 bit/s, 8N1).
ReadFigures gLibmodbusRtuRead(const char* path, int count, std::chrono::milliseconds runTime);
