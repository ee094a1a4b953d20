#pragma once

// The reference client: libmodbus's TCP master. Its header defines TRUE and FALSE as macros, so
// it is kept out of every file that includes the program's own headers.

#include <chrono>
#include <cstdint>

// Round trips per second of a read of count registers from 0 of unit 1 at 127.0.0.1:port,
// repeated for runTime; 0 when the connection or a read fails.
double gLibmodbusReadRate(std::uint16_t port, int count, std::chrono::milliseconds runTime);
