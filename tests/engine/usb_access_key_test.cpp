#include "engine/usb_access_key.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hid_device.h"
#include "link/link_test_owner.h"

namespace {

using Bytes = std::vector<BYTE>;
using Challenge = std::array<BYTE, 16>;

constexpr WORD kReportLength = 64;

// The key's answer in these tests: each byte XORed with 0xC3 and its index.
Bytes KeyTransform(const Bytes& in) {
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] ^ static_cast<BYTE>(0xC3 + i);
  return out;
}

Bytes InputReport(BYTE reportId, const Bytes& piece) {
  Bytes r(kReportLength, 0);
  r[0] = reportId;
  r[1] = static_cast<BYTE>(piece.size() + 1);
  r[2] = static_cast<BYTE>(piece.size());
  std::copy(piece.begin(), piece.end(), r.begin() + 3);
  return r;
}

// A message as a well-behaved key sends it: pieces of 61 and a last one below 61 bytes.
std::deque<Bytes> MessageReports(const Bytes& message) {
  std::deque<Bytes> reports;
  size_t at = 0;
  for (;;) {
    size_t n = std::min<size_t>(61, message.size() - at);
    reports.push_back(InputReport(0x3F, Bytes(message.begin() + at, message.begin() + at + n)));
    at += n;
    if (n < 61) return reports;
  }
}

// One plugged-in device. When a whole message has been written to it, it queues its answer.
struct FakeKey {
  HidDeviceInfo info;
  std::string serialWhenOpened;  // empty: the listed serial number
  bool unplugged = false;  // listed, but does not open
  int opensLeft = -1;      // opens it still allows before it is unplugged; -1 any number
  bool reportLengthsFail = false;
  bool writeFails = false;
  bool silent = false;
  int answerDelayMs = 0;
  int answerLength = -1;  // -1: as long as the challenge
  std::deque<Bytes> extraReportsFirst;
  std::function<void()> onWrite;
  std::function<void()> onRead;
  std::vector<Bytes> written;
  Bytes message;
  std::deque<Bytes> pending;

  void TakeReport(const Bytes& report) {
    written.push_back(report);
    BYTE n = report[2];
    message.insert(message.end(), report.begin() + 3, report.begin() + 3 + n);
    if (n >= 61 || silent) return;
    Bytes answer = KeyTransform(message);
    if (answerLength >= 0) answer.resize(static_cast<size_t>(answerLength), 0x55);
    pending = extraReportsFirst;
    for (Bytes& r : MessageReports(answer)) pending.push_back(r);
    message.clear();
  }
};

class FakeChannel : public CHidChannel {
 public:
  explicit FakeChannel(FakeKey& key) : m_Key(key) {}
  BOOL GetAttributes(WORD* vid, WORD* pid) override {
    *vid = m_Key.info.m_VendorId;
    *pid = m_Key.info.m_ProductId;
    return TRUE;
  }
  std::string GetSerialNumber() override {
    return m_Key.serialWhenOpened.empty() ? m_Key.info.m_SerialNumber : m_Key.serialWhenOpened;
  }
  BOOL GetReportLengths(WORD* input, WORD* output) override {
    *input = kReportLength;
    *output = kReportLength;
    return !m_Key.reportLengthsFail;
  }
  int WriteReport(const BYTE* report, size_t len) override {
    if (m_Key.writeFails) return -1;
    if (m_Key.onWrite) m_Key.onWrite();
    m_Key.TakeReport(Bytes(report, report + len));
    return static_cast<int>(len);
  }
  int ReadReport(BYTE* buf, size_t room, int timeoutMs) override {
    if (m_Key.onRead) m_Key.onRead();
    if (m_Key.pending.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return 0;
    }
    if (m_Key.answerDelayMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m_Key.answerDelayMs));
    }
    Bytes r = m_Key.pending.front();
    m_Key.pending.pop_front();
    size_t n = std::min(room, r.size());
    std::copy(r.begin(), r.begin() + static_cast<long>(n), buf);
    return static_cast<int>(n);
  }

 private:
  FakeKey& m_Key;
};

// Lists every device it holds, whatever ids are asked for, so that the id check is the device
// class's own.
class FakeBackend : public CHidBackend {
 public:
  FakeKey& Plug(WORD vid, WORD pid, const char* manufacturer, const char* product,
                const char* serial) {
    auto key = std::make_unique<FakeKey>();
    key->info.m_Path = "/dev/hidraw" + std::to_string(m_Keys.size());
    key->info.m_VendorId = vid;
    key->info.m_ProductId = pid;
    key->info.m_Manufacturer = manufacturer;
    key->info.m_Product = product;
    key->info.m_SerialNumber = serial;
    m_Keys.push_back(std::move(key));
    return *m_Keys.back();
  }
  FakeKey& PlugAccessKey(const char* serial = "K0001") {
    return Plug(0x2047, 0x0301, "Norvik", "Access key", serial);
  }
  std::vector<HidDeviceInfo> Enumerate(WORD, WORD) override {
    std::vector<HidDeviceInfo> all;
    for (auto& k : m_Keys) all.push_back(k->info);
    return all;
  }
  std::unique_ptr<CHidChannel> Open(const std::string& path) override {
    for (auto& k : m_Keys) {
      if (k->info.m_Path != path || k->unplugged) continue;
      if (k->opensLeft == 0) return nullptr;
      if (k->opensLeft > 0) --k->opensLeft;
      return std::make_unique<FakeChannel>(*k);
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<FakeKey>> m_Keys;
};

Challenge MakeChallenge() {
  Challenge c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<BYTE>(0x10 + 3 * i);
  return c;
}

Bytes Answer(const Challenge& c) { return KeyTransform(Bytes(c.begin(), c.end())); }

TEST(AccessKey, ChallengeGoesOutAsOneReportAndTheAnswerReplacesIt) {
  FakeBackend backend;
  FakeKey& key = backend.PlugAccessKey();
  CAccessKey accessKey(nullptr, backend);
  Challenge data = MakeChallenge();
  ASSERT_TRUE(accessKey.Encrypt(data.data(), 16));
  EXPECT_EQ(Bytes(data.begin(), data.end()), Answer(MakeChallenge()));
  ASSERT_EQ(key.written.size(), 1u);
  Bytes expected(kReportLength, 0);
  expected[0] = 0x3F;
  expected[1] = 17;
  expected[2] = 16;
  Challenge c = MakeChallenge();
  std::copy(c.begin(), c.end(), expected.begin() + 3);
  EXPECT_EQ(key.written[0], expected);
}

// Only a device with both ids and both strings is the key; of two keys the first is used.
TEST(AccessKey, FoundByIdsAndStrings) {
  struct Device {
    WORD vid, pid;
    const char* manufacturer;
    const char* product;
  };
  const Device impostors[] = {
      {0x2048, 0x0301, "Norvik", "Access key"},
      {0x2047, 0x0302, "Norvik", "Access key"},
      {0x2047, 0x0301, "Other", "Access key"},
      {0x2047, 0x0301, "Norvik", "Access Key"},
      {0x2047, 0x0301, "Norvik", "Access key 2"},
  };
  FakeBackend onlyImpostors;
  FakeBackend withKeys;
  std::vector<FakeKey*> impostorKeys;
  for (const Device& d : impostors) {
    impostorKeys.push_back(&onlyImpostors.Plug(d.vid, d.pid, d.manufacturer, d.product, "X"));
    impostorKeys.push_back(&withKeys.Plug(d.vid, d.pid, d.manufacturer, d.product, "X"));
  }
  FakeKey& first = withKeys.PlugAccessKey("K0001");
  FakeKey& second = withKeys.PlugAccessKey("K0002");

  Challenge data = MakeChallenge();
  CAccessKey noKey(nullptr, onlyImpostors);
  EXPECT_FALSE(noKey.Encrypt(data.data(), 16));
  EXPECT_EQ(data, MakeChallenge());

  CAccessKey key(nullptr, withKeys);
  ASSERT_TRUE(key.Encrypt(data.data(), 16));
  EXPECT_EQ(Bytes(data.begin(), data.end()), Answer(MakeChallenge()));
  EXPECT_EQ(first.written.size(), 1u);
  EXPECT_TRUE(second.written.empty());
  for (FakeKey* k : impostorKeys) EXPECT_TRUE(k->written.empty()) << k->info.m_Manufacturer;
}

// A key that does not open (no access to its device, held by another program) is passed over:
// the next one answers.
TEST(AccessKey, KeyThatDoesNotOpenIsPassedOver) {
  FakeBackend backend;
  FakeKey& closed = backend.PlugAccessKey("K0001");
  closed.unplugged = true;
  FakeKey& usable = backend.PlugAccessKey("K0002");
  CAccessKey key(nullptr, backend);
  Challenge data = MakeChallenge();
  ASSERT_TRUE(key.Encrypt(data.data(), 16));
  EXPECT_EQ(Bytes(data.begin(), data.end()), Answer(MakeChallenge()));
  EXPECT_EQ(usable.written.size(), 1u);
}

// Every way the key can fail leaves the challenge as it was.
TEST(AccessKey, FailuresLeaveTheChallengeUnchanged) {
  struct {
    const char* name;
    void (*spoil)(FakeKey&, CLinkTestOwner&);
  } rows[] = {
      {"unplugged", [](FakeKey& k, CLinkTestOwner&) { k.unplugged = true; }},
      {"unplugged after listing", [](FakeKey& k, CLinkTestOwner&) { k.opensLeft = 1; }},
      {"another key on the path", [](FakeKey& k, CLinkTestOwner&) { k.serialWhenOpened = "K9999"; }},
      {"no report sizes", [](FakeKey& k, CLinkTestOwner&) { k.reportLengthsFail = true; }},
      {"write fails", [](FakeKey& k, CLinkTestOwner&) { k.writeFails = true; }},
      {"no answer", [](FakeKey& k, CLinkTestOwner&) { k.silent = true; }},
      {"answer after 500 ms", [](FakeKey& k, CLinkTestOwner&) { k.answerDelayMs = 800; }},
      {"answer too long", [](FakeKey& k, CLinkTestOwner&) { k.answerLength = 20; }},
      {"answer too short", [](FakeKey& k, CLinkTestOwner&) { k.answerLength = 8; }},
      {"empty answer", [](FakeKey& k, CLinkTestOwner&) { k.answerLength = 0; }},
      {"interrupted before", [](FakeKey&, CLinkTestOwner& o) { o.m_InterruptType = 1; }},
  };
  for (const auto& r : rows) {
    FakeBackend backend;
    FakeKey& key = backend.PlugAccessKey();
    CLinkTestOwner owner;
    r.spoil(key, owner);
    CAccessKey accessKey(&owner, backend);
    Challenge data = MakeChallenge();
    EXPECT_FALSE(accessKey.Encrypt(data.data(), 16)) << r.name;
    EXPECT_EQ(data, MakeChallenge()) << r.name;
    EXPECT_TRUE(owner.m_Transmitted.empty() && owner.m_Received.empty() && owner.m_Boxes.empty())
        << r.name << ": the access key shows nothing to its owner";
  }
}

TEST(AccessKey, ReportsOfAnotherIdAreSkipped) {
  FakeBackend backend;
  FakeKey& key = backend.PlugAccessKey();
  key.extraReportsFirst.push_back(InputReport(0x01, Bytes(10, 0xEE)));
  CAccessKey accessKey(nullptr, backend);
  Challenge data = MakeChallenge();
  ASSERT_TRUE(accessKey.Encrypt(data.data(), 16));
  EXPECT_EQ(Bytes(data.begin(), data.end()), Answer(MakeChallenge()));
}

// A message is cut into 61-byte pieces and ends with a shorter one, empty when it must be.
TEST(HidDevice, MessagesTravelInPiecesOf61Bytes) {
  struct {
    int len;
    std::vector<int> pieces;
  } rows[] = {{0, {0}}, {16, {16}}, {60, {60}}, {61, {61, 0}}, {130, {61, 61, 8}}};
  for (const auto& r : rows) {
    FakeBackend backend;
    FakeKey& key = backend.PlugAccessKey();
    CLinkTestOwner owner;
    CHidDevice device(backend);
    device.SetOwner(&owner, TRUE);
    ASSERT_EQ(device.Enumerate(0x2047, 0x0301, "Norvik", "Access key"), 1);
    ASSERT_EQ(device.Open(0x2047, 0x0301, 0), HID_DONE);
    Bytes message(static_cast<size_t>(r.len));
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<BYTE>(i + 1);
    ASSERT_EQ(device.Write(message.data(), r.len), HID_DONE) << r.len;
    ASSERT_EQ(key.written.size(), r.pieces.size()) << r.len;
    Bytes joined;
    for (size_t i = 0; i < r.pieces.size(); ++i) {
      const Bytes& report = key.written[i];
      EXPECT_EQ(report.size(), kReportLength);
      EXPECT_EQ(report[0], 0x3F);
      EXPECT_EQ(report[1], r.pieces[i] + 1) << r.len << " piece " << i;
      EXPECT_EQ(report[2], r.pieces[i]) << r.len << " piece " << i;
      joined.insert(joined.end(), report.begin() + 3, report.begin() + 3 + report[2]);
    }
    EXPECT_EQ(joined, message) << r.len;
    EXPECT_EQ(owner.m_Transmitted, key.written) << "every report goes to the owner's monitor";

    Bytes answer(static_cast<size_t>(r.len) + 8);
    WORD got = 0;
    ASSERT_EQ(device.HID_ReadFile(answer.data(), static_cast<WORD>(answer.size()), &got, 2000),
              HID_DONE)
        << r.len;
    EXPECT_EQ(got, r.len);
    answer.resize(got);
    EXPECT_EQ(answer, KeyTransform(message)) << r.len;
    EXPECT_EQ(owner.m_Received.size(), MessageReports(message).size()) << r.len;
  }
}

// The user's stop ends a message between two pieces and a read between two reports.
TEST(HidDevice, InterruptAbandonsTheTransfer) {
  FakeBackend backend;
  FakeKey& key = backend.PlugAccessKey();
  key.silent = true;
  CLinkTestOwner owner;
  CHidDevice device(backend);
  device.SetOwner(&owner, TRUE);
  ASSERT_EQ(device.Enumerate(0x2047, 0x0301, "Norvik", "Access key"), 1);
  ASSERT_EQ(device.Open(0x2047, 0x0301, 0), HID_DONE);

  key.onWrite = [&owner] { owner.m_InterruptType = 1; };
  Bytes message(130, 0x11);
  EXPECT_EQ(device.Write(message.data(), 130), HID_INTERRUPTED);
  EXPECT_EQ(key.written.size(), 1u) << "the pieces after the stop are not sent";

  owner.m_InterruptType = 0;
  key.onRead = [&owner] { owner.m_InterruptType = 1; };
  Bytes answer(16);
  WORD got = 0;
  // A deadline far away: only the stop can end this read.
  EXPECT_EQ(device.HID_ReadFile(answer.data(), 16, &got, 600000), HID_INTERRUPTED);
}

TEST(HidDevice, OpenWithoutReportSizesIsToldAndLeavesItClosed) {
  FakeBackend backend;
  FakeKey& key = backend.PlugAccessKey();
  key.reportLengthsFail = true;
  CLinkTestOwner owner;
  CHidDevice device(backend);
  device.SetOwner(&owner, TRUE);
  ASSERT_EQ(device.Enumerate(0x2047, 0x0301, "Norvik", "Access key"), 1);
  EXPECT_EQ(device.Open(0x2047, 0x0301, 0), HID_OPEN_FAILED);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(owner.m_Logs, std::vector<std::string>{"return HID_DEVICE_ALREADY_OPENED"});
  EXPECT_EQ(owner.BoxTexts(), std::vector<std::string>{"return HID_DEVICE_ALREADY_OPENED"});
  EXPECT_EQ(device.Open(0x2047, 0x0301, 1), HID_NOT_OPEN) << "an empty list entry";
  EXPECT_EQ(device.Close(), HID_NOT_OPEN);
}

}  // namespace
