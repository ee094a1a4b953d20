// The pulse counter's answers, through the counter object's own connect and poll over UDP on the
// loopback: a counter here answers each request with the next piece of the input, framed as a
// counter frames it with the request's sequence number (so no answer waits for a time-out), and
// with an acknowledgement once the input is used up. Whatever it answers, the reference flows stay
// numbers, never negative, and the history stays within its size.
// Input: the reference settings (12 bytes), then answers, each a length byte and its bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/event.h"
#include "engine/frequencymeter.h"
#include "engine/recording_window_services.h"
#include "fuzz/fuzz_check.h"
#include "link/frame_protocols.h"
#include "tools/meter-sim/pulse_counter_sim.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kSettingsBytes = 12;
constexpr size_t kMaxAnswer = 24;

class CScriptedCounter {
 public:
  CScriptedCounter() {
    m_Sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kLoopback, &a.sin_addr);
    bind(m_Sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_Sock, reinterpret_cast<sockaddr*>(&a), &len);
    m_Port = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  WORD Port() const { return m_Port; }
  void Script(std::deque<std::vector<BYTE>> answers) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Answers = std::move(answers);
  }

 private:
  void Serve() {
    for (;;) {
      BYTE buf[MAX_FRAME];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(m_Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 4) continue;
      // The sequence byte comes after the start marker and the address, neither of them escaped.
      BYTE sequence = buf[2] == 0xFF && n > 3 ? static_cast<BYTE>(0xFF - buf[3]) : buf[2];
      std::vector<BYTE> inner = {0x00, sequence};
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Answers.empty()) {
          inner.insert(inner.end(), {'*', 'U'});
        } else {
          inner.insert(inner.end(), m_Answers.front().begin(), m_Answers.front().end());
          m_Answers.pop_front();
        }
      }
      const std::vector<BYTE> out = CPulseCounterSim::Frame(inner);
      sendto(m_Sock, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  int m_Sock = -1;
  WORD m_Port = 0;
  std::mutex m_Mutex;
  std::deque<std::vector<BYTE>> m_Answers;
};

struct Rig {
  CScriptedCounter counter;
  // A fresh window each run: the recording one keeps every line it is given.
  std::unique_ptr<CRecordingWindowServices> wnd;
  CEvent interrupt;
  CFrequencymeter freq;
  Rig() {
    CTransmitChanel* ch = freq.GetTransmitChanel();
    ch->m_Kind = ChannelKind::kIp;
    ch->m_bTcp = 0;
    ch->m_Protocol = FrameProtocol::kPulseCounter;
    ch->m_IpAddress = kLoopback;
    ch->m_Port = counter.Port();
    ch->m_AnswerTimeout = 3;
    ch->m_Attempts = 1;
  }
  TunesSnapshot& NewWindow() {
    wnd = std::make_unique<CRecordingWindowServices>();
    freq.SetOwners(wnd.get(), nullptr, &interrupt);
    TunesSnapshot& t = wnd->tunes;
    for (int i = 0; i < kReferenceMeters; ++i) {
      t.FreqIpAddress[i] = kLoopback;
      t.FreqIpPort[i] = counter.Port();
      t.FreqIsTcp[i] = 0;
    }
    return t;
  }
};

Rig* g_Rig;

void CheckFlows(const CFrequencymeter& freq, bool firstReading) {
  for (int i = 0; i < kReferenceMeters; ++i) {
    const double flow = freq.GetReferenceFlow(i);
    Q8_FUZZ_CHECK(std::isfinite(flow) && flow >= 0, "a reference flow that is no flow");
    if (firstReading) Q8_FUZZ_CHECK(flow == 0, "a flow from the first reading after connect");
    const CounterBlock* b = freq.GetBlock(i, freq.GetCounterNo(i));
    if (b) Q8_FUZZ_CHECK(b->HistoryCount >= 0 && b->HistoryCount <= kCounterHistorySize, "history out of its size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_Rig = new Rig;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < kSettingsBytes) return 0;
  TunesSnapshot& t = g_Rig->NewWindow();
  for (int i = 0; i < kReferenceMeters; ++i) {
    t.FreqChanel[i] = data[i] % 17 - 1;  // -1: no counter for this meter
    t.FreqK[i] = data[4 + i] / 16.0;
  }
  t.FreqMaxDeviation = data[8] / 50.0f;
  t.FreqMaxAveragePointCnt = data[9];
  std::deque<std::vector<BYTE>> answers;
  for (size_t pos = kSettingsBytes; pos < size;) {
    const size_t n = std::min<size_t>(data[pos] % (kMaxAnswer + 1), size - pos - 1);
    answers.emplace_back(data + pos + 1, data + pos + 1 + n);
    pos += 1 + n;
  }
  g_Rig->counter.Script(std::move(answers));
  CFrequencymeter& freq = g_Rig->freq;
  if (!freq.Connect()) return 0;
  const int polls = 1 + data[10] % 4;
  for (int k = 0; k < polls; ++k) {
    if (!freq.ReadAllCounters()) break;
    CheckFlows(freq, k == 0);
  }
  freq.Disconnect();
  return 0;
}
