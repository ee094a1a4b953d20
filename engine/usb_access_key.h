#pragma once

// The maker's USB access key: a HID device that takes the meter's challenge as one message and
// answers with as many bytes, enciphered with the key it holds.

#include "common/types.h"
#include "engine/hid_device.h"

class CHeatMeter;

class CAccessKey {
 public:
  static constexpr WORD kVendorId = 0x2047;
  static constexpr WORD kProductId = 0x0301;
  static constexpr const char* kManufacturer = "Norvik";
  static constexpr const char* kProduct = "Access key";
  static constexpr DWORD kAnswerTimeoutMs = 500;

  // The owner is asked only whether the user interrupted; the key's traffic is not shown.
  explicit CAccessKey(CHeatMeter* owner, CHidBackend& backend = gHidApiBackend());
  ~CAccessKey();
  CAccessKey(const CAccessKey&) = delete;
  CAccessKey& operator=(const CAccessKey&) = delete;

  // Replaces data[0 .. len) by the key's answer of exactly len bytes; on failure data is unchanged.
  BOOL Encrypt(BYTE* data, int len);

 private:
  CHidDevice m_HidDevice;
};
