#pragma once

// The result of every write and read of the link and its sub-channels. A switch over it names
// every result, so that a result added here is not silently taken for another. The codes are
// those the log texts show.

enum class TransportResult : int {
  kTrDone = 0,
  // Nothing arrived in time; from a socket also: the connection was lost.
  kTrTimeout = 1,
  // Bytes arrived but never made one whole valid frame.
  kTrIncomplete = 2,
  // The owner's interrupt check fired.
  kTrStopped = 3,
  // An error already reported to the owner, or a refusal.
  kTrError = 4,
  // Modem dialogue only: the modem answered ERROR.
  kTrModemError = 5,
};
using enum TransportResult;

// The number a log text shows for a result.
constexpr int gResultCode(TransportResult r) { return static_cast<int>(r); }
