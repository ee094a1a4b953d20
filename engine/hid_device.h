#pragma once

// A general HID device: found by vendor and product id and by its manufacturer and product
// strings, opened by its serial number, and spoken to in messages of any length that travel as
// pieces in reports of report id 0x3F (byte 1 n + 1, byte 2 n, then n bytes; a piece shorter than
// 61 bytes ends the message). The platform's HID layer sits behind CHidBackend so that tests can
// put a device of their own in its place.

#include <memory>
#include <string>
#include <vector>

#include "common/types.h"

class CHeatMeter;

// One opened device of the platform's HID layer.
class CHidChannel {
 public:
  virtual ~CHidChannel() = default;
  virtual BOOL GetAttributes(WORD* vid, WORD* pid) = 0;
  // Empty when the device has none or the query fails.
  virtual std::string GetSerialNumber() = 0;
  virtual BOOL GetReportLengths(WORD* input, WORD* output) = 0;
  // The whole report, report id first: the bytes written, or -1.
  virtual int WriteReport(const BYTE* report, size_t len) = 0;
  // One input report, report id first, waiting at most timeoutMs: its length, 0 when none came
  // in time, -1 on a failure of the device.
  virtual int ReadReport(BYTE* buf, size_t room, int timeoutMs) = 0;
};

struct HidDeviceInfo {
  std::string m_Path;
  WORD m_VendorId = 0;
  WORD m_ProductId = 0;
  std::string m_SerialNumber;
  std::string m_Manufacturer;
  std::string m_Product;
};

class CHidBackend {
 public:
  virtual ~CHidBackend() = default;
  // The present devices of these ids.
  virtual std::vector<HidDeviceInfo> Enumerate(WORD vid, WORD pid) = 0;
  // Null when the device does not open.
  virtual std::unique_ptr<CHidChannel> Open(const std::string& path) = 0;
};

// The hidraw devices of this machine, through hidapi.
CHidBackend& gHidApiBackend();

// Result codes of the CHidDevice operations.
enum HidResult : BYTE {
  HID_DONE = 0,
  HID_NOT_OPEN = 2,           // or: the list entry is empty
  HID_OPEN_FAILED = 3,        // the device does not open as that entry
  HID_TIMEOUT = 4,
  HID_SYSTEM_ERROR = 5,
  HID_INVALID_HANDLE = 6,
  HID_NO_ROOM = 7,            // the message does not fit the caller's buffer
  HID_INTERRUPTED = 8,        // the owner asked to stop
};

class CHidDevice {
 public:
  static constexpr int kMaxDevices = 6;
  static constexpr BYTE kReportId = 0x3F;
  static constexpr int kMaxPiece = 61;
  static constexpr int kReadTimeoutMs = 1500;
  // With an owner, waits are cut into slices this long so that an interrupt is seen soon.
  static constexpr int kInterruptSliceMs = 50;
  static constexpr int kPieceGapMs = 10;
  static constexpr int kInputBufferSize = 8192;

  explicit CHidDevice(CHidBackend& backend);
  virtual ~CHidDevice();
  CHidDevice(const CHidDevice&) = delete;
  CHidDevice& operator=(const CHidDevice&) = delete;

  // With an owner, a transfer is abandoned as soon as its GetInterruptType is not 0; when
  // reports is set as well, every report goes to its traffic callbacks and a device that opens
  // without its report sizes is told in a box.
  void SetOwner(CHeatMeter* owner, BOOL reports);

  // Rebuilds the device list from the matching devices that open; the number found (at most
  // kMaxDevices).
  WORD Enumerate(WORD vid, WORD pid, const char* manufacturer, const char* product);
  WORD GetDeviceCount() const { return m_DeviceCount; }
  BYTE Open(WORD vid, WORD pid, int entry);
  BYTE Close();
  BOOL IsOpen() const { return m_bOpened; }
  BYTE Write(const BYTE* data, int len);
  // Reads one message into buf; *got its length. A report that arrives after deadlineMs since
  // the start is dropped and the read times out.
  BYTE HID_ReadFile(BYTE* buf, WORD room, WORD* got, DWORD deadlineMs);

 private:
  struct DeviceEntry {
    std::string m_SerialNumber;
    std::string m_Path;
    BYTE m_Free = 1;
  };

  std::unique_ptr<CHidChannel> OpenHandle(const std::string& path, WORD vid, WORD pid);
  BOOL IsInterrupted() const;
  void ReportSent(const BYTE* report, int len);
  void ReportReceived(const BYTE* report, int len);

  CHidBackend& m_Backend;
  DeviceEntry m_Devices[kMaxDevices];
  WORD m_DeviceCount = 0;
  CHeatMeter* m_pOwner = nullptr;
  BOOL m_bOwnerReports = FALSE;
  std::unique_ptr<CHidChannel> m_hDevice;
  BOOL m_bOpened = FALSE;
  WORD m_OutputReportLength = 0;
  std::vector<BYTE> m_InputReport;
};
