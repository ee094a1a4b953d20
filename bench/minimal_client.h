#pragma once

// The bench's own smallest Modbus master for device files: it sends one read-file-record request
// (function 0x14, 32 registers of one record) at a time and stops reading the moment the answer
// is as long as its header says, with no time-out, retry, log or check beyond that. It is the
// peer figure for a whole file read, which libmodbus's client does not offer.

#include <string>

#include "common/types.h"

// Seconds to read records 1..records of file 1 of unit 1 over Modbus TCP at 127.0.0.1:port;
// negative when an exchange fails.
double gMinimalTcpFileSeconds(WORD port, int records);

// The same in RTU over the serial device at path (a pseudo-terminal).
double gMinimalRtuFileSeconds(const std::string& path, int records);
