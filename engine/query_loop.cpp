/*
 * Runs one request through its attempts and tells the owner how they ended. gSendQuery chooses by
 * the link's result between another attempt and an end with -1, while CQueryReporter turns each
 * outcome into a log line or a message box. Timeouts and checksum failures are tallied on the way,
 * because Exhausted picks its words, or its silence, by them.
 */
#include "engine/query_loop.h"

#include "common/str_format.h"
#include "engine/query_texts.h"

void CQueryReporter::Retry(int attempt) const { m_Owner.AddLog(gFormat("Повтор %d", attempt)); }

void CQueryReporter::ChecksumMismatch() const { m_Owner.AddLog(kTextChecksumMismatch); }

void CQueryReporter::Stopped() const { m_Owner.AddLog(kTextInterruptedByUser); }

void CQueryReporter::ReadFailed() const { m_Owner.AddLog(kTextReadDataFailed); }

void CQueryReporter::Failed(TransportResult r) const {
  const std::string text = gSendQueryFailedText(gResultCode(r));
  m_Owner.AddLog(text);
  // The owner shows it only while its boxes are on.
  m_Owner.ShowMessage(text, kCaptionError, MB_ICONERROR);
}

void CQueryReporter::Exhausted(int attempts, int timeouts, int checksumFailures, bool requestEmpty) const {
  // The flag is read once the attempts are over, so switching it off during the request silences
  // the report too.
  if (m_Exhausted.onlyWhile != nullptr && m_Exhausted.onlyWhile->load() == 0) return;
  // With 3 attempts and no request, 3 timeouts stay silent, but 2 timeouts and 1 checksum failure
  // are reported.
  if (timeouts == attempts && requestEmpty) return;
  const std::string text = gExhaustedAttemptsText(attempts, timeouts, checksumFailures);
  m_Owner.AddLog(text);
  m_Owner.ShowMessage(text, kCaptionError, m_Exhausted.icon);
}

int gSendQuery(CTransmitChanel& channel, const QueryFrames& frames, BYTE attempts, WORD timeoutS,
               const CQueryReporter& report, const std::function<void()>& beforeWrite) {
  int timeouts = 0;
  int checksumFailures = 0;
  for (int k = 1; k <= attempts; ++k) {
    if (k > 1) report.BeforeRetry();
    if (frames.requestLen != 0) {
      if (beforeWrite) beforeWrite();
      const TransportResult w = channel.WriteData(frames.request, frames.requestLen);
      if (w == kTrTimeout) {
        if (channel.CheckReconnectTcp()) {
          // The attempt is spent on the reconnect; it counts as neither kind of failure.
          report.Retry(k);
          // With 3 attempts, one spent here and two timed out, Exhausted gets 3, 2 and 0.
          continue;
        }
      } else if (w == kTrStopped) {
        // Stopped while the write waited (for an earlier request's late answer, or for the line).
        report.Stopped();
        return -1;
      } else if (w != kTrDone) {
        return -1;
      }
    }
    const TransportResult r =
        channel.ReadData(frames.answer, MAX_FRAME, frames.answerLen, static_cast<DWORD>(timeoutS) * 1000);
    switch (r) {
      case kTrDone:
        return 1;
      case kTrTimeout:
        // The reconnect comes before the log line and the tally: when it fails, the request ends
        // with this attempt in neither.
        if (!channel.CheckReconnectTcp()) return -1;
        report.Retry(k);
        ++timeouts;
        break;
      case kTrIncomplete:
        if (!channel.CheckReconnectTcp()) return -1;
        report.ChecksumMismatch();
        ++checksumFailures;
        break;
      case kTrStopped:
        report.Stopped();
        return -1;
      case kTrError:
        // The result is -1 either way; the reconnect decides only whether the failure is logged
        // here.
        if (channel.CheckReconnectTcp()) report.ReadFailed();
        return -1;
      case kTrModemError:
        if (channel.CheckReconnectTcp()) report.Failed(r);
        return -1;
    }
  }
  report.Exhausted(attempts, timeouts, checksumFailures, frames.requestLen == 0);
  return 0;
}
