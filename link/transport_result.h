#pragma once

// The result of every write and read of the link and its sub-channels.

using TransportResult = int;

constexpr TransportResult kTrDone = 0;
// Nothing arrived in time; from a socket also: the connection was lost.
constexpr TransportResult kTrTimeout = 1;
// Bytes arrived but never made one whole valid frame.
constexpr TransportResult kTrIncomplete = 2;
// The owner's interrupt check fired.
constexpr TransportResult kTrStopped = 3;
// An error already reported to the owner, or a refusal.
constexpr TransportResult kTrError = 4;
// Modem dialogue only: the modem answered ERROR.
constexpr TransportResult kTrModemError = 5;
