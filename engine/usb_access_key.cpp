#include "engine/usb_access_key.h"

#include <cstring>
#include <vector>

CAccessKey::CAccessKey(CHeatMeter* owner, CHidBackend& backend)
    : m_HidDevice(backend) {
  m_HidDevice.SetOwner(owner, FALSE);
}

CAccessKey::~CAccessKey() {
  if (m_HidDevice.IsOpen()) m_HidDevice.Close();
}

BOOL CAccessKey::Encrypt(BYTE* data, int len) {
  // One message of the key carries 1 to 255 bytes.
  if (!data || len <= 0 || len > 255) return FALSE;
  if (m_HidDevice.IsOpen()) m_HidDevice.Close();
  if (m_HidDevice.Enumerate(kVendorId, kProductId, kManufacturer, kProduct) == 0) return FALSE;
  if (m_HidDevice.Open(kVendorId, kProductId, 0) != HID_DONE) return FALSE;
  if (m_HidDevice.Write(data, len) != HID_DONE) return FALSE;
  // The answer is taken only whole: a short one would leave part of the challenge standing as
  // if it were the key's.
  std::vector<BYTE> answer(static_cast<size_t>(len));
  WORD got = 0;
  if (m_HidDevice.HID_ReadFile(answer.data(), static_cast<WORD>(len), &got, kAnswerTimeoutMs) !=
      HID_DONE) {
    return FALSE;
  }
  if (got != len) return FALSE;
  std::memcpy(data, answer.data(), answer.size());
  return TRUE;
}
