/*
 * Finds HID devices, opens them and exchanges messages split into reports, with hidapi behind a
 * replaceable back end. Enumerate fills a list of matching devices by opening candidates briefly;
 * Open then takes an entry of that list and keeps its channel, which Write and HID_ReadFile use
 * until Close. Open must therefore follow Enumerate, and its entry number refers to the latest
 * list. An owner, when set, can stop a transfer between reports and can receive the report
 * traffic.
 */
#include "engine/hid_device.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "link/heat_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTextNoReportSizes = "return HID_DEVICE_ALREADY_OPENED";
constexpr int kReportHeader = 3;  // report id, n + 1, n

long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// hidapi hands its strings out as wide characters, which are UTF-32 here.
void AppendUtf8(std::string& out, char32_t c) {
  // The lead byte carries the top bits and the following bytes six bits each. U+0416, for example,
  // takes the second branch: 0xC0 | 0x10 gives 0xD0 and 0x80 | 0x16 gives 0x96.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += '?';
  }
}

// A null pointer gives an empty string, so a device without a manufacturer or product string
// compares as empty in CHidDevice::Enumerate.
std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) AppendUtf8(out, static_cast<char32_t>(*text));
  return out;
}

// hidapi does not tell a device's report sizes; the keys this program talks to use 64-byte
// reports, the report id included.
constexpr WORD kHidApiReportLength = 64;
constexpr size_t kSerialChars = 80;

// Owns the hidapi handle from construction to destruction, so dropping the unique_ptr to a channel
// closes the device.
class CHidApiChannel : public CHidChannel {
 public:
  explicit CHidApiChannel(hid_device* device) : m_pDevice(device) {}
  ~CHidApiChannel() override { hid_close(m_pDevice); }

  BOOL GetAttributes(WORD* vid, WORD* pid) override {
    // hidapi keeps ownership of this record, so it must not be freed here.
    hid_device_info* info = hid_get_device_info(m_pDevice);
    if (!info) return FALSE;
    *vid = info->vendor_id;
    *pid = info->product_id;
    return TRUE;
  }
  std::string GetSerialNumber() override {
    wchar_t text[kSerialChars] = {};
    // A failed query reads as empty; Open compares this with the listed serial number, so an entry
    // listed without one still matches.
    if (hid_get_serial_number_string(m_pDevice, text, kSerialChars) != 0) return {};
    return WideToUtf8(text);
  }
  BOOL GetReportLengths(WORD* input, WORD* output) override {
    *input = kHidApiReportLength;
    *output = kHidApiReportLength;
    return TRUE;
  }
  int WriteReport(const BYTE* report, size_t len) override {
    return hid_write(m_pDevice, report, len);
  }
  int ReadReport(BYTE* buf, size_t room, int timeoutMs) override {
    return hid_read_timeout(m_pDevice, buf, room, timeoutMs);
  }

 private:
  hid_device* m_pDevice;
};

class CHidApiBackend : public CHidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate(WORD vid, WORD pid) override {
    std::vector<HidDeviceInfo> found;
    hid_device_info* all = hid_enumerate(vid, pid);
    for (hid_device_info* d = all; d; d = d->next) {
      HidDeviceInfo info;
      info.m_Path = d->path ? d->path : "";
      info.m_VendorId = d->vendor_id;
      info.m_ProductId = d->product_id;
      info.m_SerialNumber = WideToUtf8(d->serial_number);
      info.m_Manufacturer = WideToUtf8(d->manufacturer_string);
      info.m_Product = WideToUtf8(d->product_string);
      found.push_back(std::move(info));
    }
    // The strings were copied into found, so the hidapi list can go; a null list, when nothing
    // matched, is accepted as well.
    hid_free_enumeration(all);
    return found;
  }
  std::unique_ptr<CHidChannel> Open(const std::string& path) override {
    hid_device* device = hid_open_path(path.c_str());
    if (!device) return nullptr;
    return std::make_unique<CHidApiChannel>(device);
  }
};

}  // namespace

CHidBackend& gHidApiBackend() {
  static CHidApiBackend backend;
  return backend;
}

CHidDevice::CHidDevice(CHidBackend& backend)
    : m_Backend(backend), m_InputReport(kInputBufferSize) {}

CHidDevice::~CHidDevice() = default;

void CHidDevice::SetOwner(CHeatMeter* owner, BOOL reports) {
  m_pOwner = owner;
  // Stays false without an owner, which lets the report helpers use m_pOwner without a null check.
  m_bOwnerReports = owner && reports;
}

WORD CHidDevice::Enumerate(WORD vid, WORD pid, const char* manufacturer, const char* product) {
  for (DeviceEntry& e : m_Devices) e = DeviceEntry{};
  m_DeviceCount = 0;
  for (const HidDeviceInfo& info : m_Backend.Enumerate(vid, pid)) {
    if (info.m_VendorId != vid || info.m_ProductId != pid) continue;
    if (info.m_Manufacturer != manufacturer || info.m_Product != product) continue;
    // A device that does not open for us (no access, held by another program) is passed over,
    // so that a key behind it is still found.
    if (!OpenHandle(info.m_Path, vid, pid)) continue;
    if (m_DeviceCount >= kMaxDevices) break;
    // The trial handle is already closed here; the entry keeps only path and serial number, from
    // which Open finds the device again.
    DeviceEntry& e = m_Devices[m_DeviceCount++];
    e.m_Free = 0;
    e.m_SerialNumber = info.m_SerialNumber;
    e.m_Path = info.m_Path;
  }
  return m_DeviceCount;
}

std::unique_ptr<CHidChannel> CHidDevice::OpenHandle(const std::string& path, WORD vid, WORD pid) {
  std::unique_ptr<CHidChannel> channel = m_Backend.Open(path);
  if (!channel) return nullptr;
  WORD gotVid = 0;
  WORD gotPid = 0;
  // The path may have passed to other hardware since it was listed, so the ids are asked of the
  // opened device itself. Returning null destroys the channel and so closes it.
  if (!channel->GetAttributes(&gotVid, &gotPid) || gotVid != vid || gotPid != pid) return nullptr;
  return channel;
}

// A device opened before is closed first, even if this open then fails. The handle and the open
// flag are set only at the end, so a failure leaves the object closed.
BYTE CHidDevice::Open(WORD vid, WORD pid, int entry) {
  Close();
  if (entry < 0 || entry >= kMaxDevices || m_Devices[entry].m_Free) return HID_NOT_OPEN;
  const DeviceEntry& e = m_Devices[entry];
  std::unique_ptr<CHidChannel> channel = OpenHandle(e.m_Path, vid, pid);
  // Another device on the same path, a key replugged in between, is not the one listed.
  if (!channel || channel->GetSerialNumber() != e.m_SerialNumber) return HID_OPEN_FAILED;
  WORD input = 0;
  WORD output = 0;
  if (!channel->GetReportLengths(&input, &output)) {
    if (m_bOwnerReports) {
      m_pOwner->AddLog(kTextNoReportSizes);
      m_pOwner->ShowMessage(kTextNoReportSizes, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    }
    return HID_OPEN_FAILED;
  }
  // A reported length of 0 keeps the previous value; Write still makes the report large enough for
  // its piece.
  if (output != 0) m_OutputReportLength = output;
  m_hDevice = std::move(channel);
  m_bOpened = TRUE;
  return HID_DONE;
}

BYTE CHidDevice::Close() {
  if (!m_bOpened) return HID_NOT_OPEN;
  m_bOpened = FALSE;
  if (!m_hDevice) return HID_INVALID_HANDLE;
  m_hDevice.reset();
  return HID_DONE;
}

BOOL CHidDevice::IsInterrupted() const { return m_pOwner && m_pOwner->GetInterruptType() != 0; }

void CHidDevice::ReportSent(const BYTE* report, int len) {
  if (m_bOwnerReports) m_pOwner->MyOnCharsTransmitted(const_cast<BYTE*>(report), len);
}

void CHidDevice::ReportReceived(const BYTE* report, int len) {
  if (m_bOwnerReports) m_pOwner->MyOnCharsRecieved(const_cast<BYTE*>(report), len);
}

// A message goes out as pieces of 61 bytes and one last shorter piece, which is empty when the
// length is a multiple of 61: the reader knows the end by a piece below 61 bytes.
BYTE CHidDevice::Write(const BYTE* data, int len) {
  if (len < 0) return HID_SYSTEM_ERROR;
  int remaining = len;
  bool last = false;
  BYTE result = HID_DONE;
  while (!last && result == HID_DONE) {
    // Checked before each piece, so an interrupt can leave a message partly sent, without its
    // closing short piece.
    if (IsInterrupted()) return HID_INTERRUPTED;
    int n = kMaxPiece;
    if (remaining < kMaxPiece) {
      n = remaining;
      last = true;
    }
    // A 130-byte message goes out as pieces of 61, 61 and 8. The last report starts 0x3F, 9, 8
    // and, with a report length of 64, is padded with zeros from 11 to 64 bytes.
    std::vector<BYTE> report(std::max<size_t>(m_OutputReportLength, kReportHeader + n), 0);
    report[0] = kReportId;
    report[1] = static_cast<BYTE>(n + 1);
    report[2] = static_cast<BYTE>(n);
    if (n > 0) std::memcpy(&report[kReportHeader], data + (len - remaining), static_cast<size_t>(n));
    remaining -= n;
    if (!m_bOpened || !m_hDevice) {
      result = HID_NOT_OPEN;
      break;
    }
    if (m_hDevice->WriteReport(report.data(), report.size()) < 0) return HID_SYSTEM_ERROR;
    ReportSent(report.data(), static_cast<int>(report.size()));
    if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(kPieceGapMs));
  }
  return result;
}

// The deadline covers the whole message, not a single report. After a failure part way, buf and
// *got still hold the pieces gathered so far.
BYTE CHidDevice::HID_ReadFile(BYTE* buf, WORD room, WORD* got, DWORD deadlineMs) {
  const Clock::time_point start = Clock::now();
  const long long deadline = deadlineMs;
  std::fill(buf, buf + room, 0);
  *got = 0;
  for (;;) {
    if (IsInterrupted()) return HID_INTERRUPTED;
    if (!m_bOpened || !m_hDevice) return HID_NOT_OPEN;
    long long elapsed = ElapsedMs(start);
    if (elapsed > deadline) return HID_TIMEOUT;
    // Never wait far past the deadline: the answer is late by then anyway.
    long long wait = std::min<long long>(kReadTimeoutMs, deadline - elapsed + 1);
    // With 1000 ms left, a device with an owner waits 50 ms at a time and returns to the interrupt
    // check above.
    if (m_pOwner) wait = std::min<long long>(wait, kInterruptSliceMs);
    // Without this, a report shorter than its header would be judged by byte 2 of the previous
    // one.
    std::fill(m_InputReport.begin(), m_InputReport.end(), 0);
    int n = m_hDevice->ReadReport(m_InputReport.data(), m_InputReport.size(), static_cast<int>(wait));
    if (n < 0) return HID_SYSTEM_ERROR;
    // A report that came after the deadline is dropped with the read.
    if (ElapsedMs(start) > deadline) return HID_TIMEOUT;
    if (n == 0) continue;
    ReportReceived(m_InputReport.data(), n);
    if (n < 2) continue;
    const BYTE piece = m_InputReport[2];
    // Checked before copying: with room for 100 and 61 bytes held, another 61 would make 122 and
    // is refused.
    if (*got + piece > room) return HID_NO_ROOM;
    if (m_InputReport[0] != kReportId) continue;
    std::memcpy(buf + *got, &m_InputReport[kReportHeader], piece);
    *got = static_cast<WORD>(*got + piece);
    if (piece < kMaxPiece) return HID_DONE;
  }
}
