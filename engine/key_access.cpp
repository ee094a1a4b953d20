/*
 * Forwards the two key requests to the smart-card token and the USB access key, building the token
 * settings or the USB key object anew for each call; the HID back end is held by reference and
 * must outlive the object.
 */
#include "engine/key_access.h"

#include "engine/etoken.h"
#include "engine/usb_access_key.h"

namespace {

class CDeviceKeyAccess : public CKeyAccess {
 public:
  explicit CDeviceKeyAccess(CHidBackend& backend) : m_Backend(backend) {}

  BOOL TokenEncrypt(const KeyAccessSettings& settings, BYTE* block, int len) override {
    ETokenSettings token;
    token.m_LibraryPath = settings.tokenLibraryPath;
    token.m_ReaderName = settings.tokenReaderName;
    // A value outside 0 to 255 does not fit the byte, so the field then keeps its initial value.
    if (settings.tokenSecurityEnvironment >= 0 && settings.tokenSecurityEnvironment <= 0xFF)
      token.m_SecurityEnvironment = static_cast<BYTE>(settings.tokenSecurityEnvironment);
    return gETokenEncrypt(token, block, len);
  }

  BOOL UsbKeyEncrypt(CHeatMeter* owner, BYTE* block, int len) override {
    CAccessKey key(owner, m_Backend);
    return key.Encrypt(block, len);
  }

 private:
  CHidBackend& m_Backend;
};

}  // namespace

std::unique_ptr<CKeyAccess> gMakeDeviceKeyAccess() { return gMakeDeviceKeyAccess(gHidApiBackend()); }

std::unique_ptr<CKeyAccess> gMakeDeviceKeyAccess(CHidBackend& backend) {
  return std::make_unique<CDeviceKeyAccess>(backend);
}
