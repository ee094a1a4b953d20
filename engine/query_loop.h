#pragma once

// One request to an instrument over its channel, with its attempts: the retry and reconnect rule
// that the flow meter and the pulse counter both follow. Each attempt writes the request (when
// there is one) and reads one checked answer. An IP channel is closed and opened again after
// every failed attempt; a lost connection found by the write spends the attempt on that. A stop,
// an error the channel has reported and a reconnect that fails end the request at once.

#include <atomic>
#include <functional>

#include "common/log_file.h"
#include "common/types.h"
#include "link/heat_meter.h"
#include "link/transmit_chanel.h"

// The buffers of one request: the RTU-form request (none when requestLen is 0: an answer is only
// waited for) and room for MAX_FRAME bytes of answer.
struct QueryFrames {
  const BYTE* request;
  WORD requestLen;
  BYTE* answer;
  WORD* answerLen;
};

// How an owner reports that every attempt failed: the words are the same for both owners, the
// box's icon and when it is made are the owner's.
struct ExhaustedReport {
  UINT icon;
  // When set, nothing is reported, not even in the log, while it is off.
  const std::atomic<int>* onlyWhile = nullptr;
};

// What the attempts of one request tell the owner's log and user, through the owner's own log
// and boxes. lines holds the request's log lines until it ends; what a failed attempt logged is
// written before the request goes out again.
class CQueryReporter {
 public:
  CQueryReporter(CHeatMeter& owner, ExhaustedReport exhausted, const CLogBatch& lines)
      : m_Owner(owner), m_Exhausted(exhausted), m_Lines(lines) {}

  void BeforeRetry() const { m_Lines.Flush(); }

  void Retry(int attempt) const;
  void ChecksumMismatch() const;
  void Stopped() const;
  void ReadFailed() const;
  void Failed(TransportResult r) const;
  // timeouts and checksumFailures: the attempts that ended so; an empty request that only timed
  // out is no failure to tell of.
  void Exhausted(int attempts, int timeouts, int checksumFailures, bool requestEmpty) const;

 private:
  CHeatMeter& m_Owner;
  ExhaustedReport m_Exhausted;
  const CLogBatch& m_Lines;
};

// 1 answered, 0 no valid answer after every attempt, -1 stopped or failed without a further
// attempt. beforeWrite runs each time the request is about to go out.
int gSendQuery(CTransmitChanel& channel, const QueryFrames& frames, BYTE attempts, WORD timeoutS,
               const CQueryReporter& report, const std::function<void()>& beforeWrite = {});
