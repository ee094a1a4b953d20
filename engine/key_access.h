#pragma once

// The two electronic keys that can answer the meter's 16-byte access challenge, as the flow meter
// object calls them: first the smart-card token, then the USB access key. Both transform the block
// in place and report only success. Tests replace the pair with keys of their own.

#include <memory>

#include "common/types.h"
#include "engine/window_services.h"

class CHeatMeter;
class CHidBackend;

class CKeyAccess {
 public:
  virtual ~CKeyAccess() = default;
  virtual BOOL TokenEncrypt(const KeyAccessSettings& settings, BYTE* block, int len) = 0;
  virtual BOOL UsbKeyEncrypt(CHeatMeter* owner, BYTE* block, int len) = 0;
};

// The token library named by the settings and the USB key found through hidapi.
std::unique_ptr<CKeyAccess> gMakeDeviceKeyAccess();
// The same with the USB key looked for through another HID back end.
std::unique_ptr<CKeyAccess> gMakeDeviceKeyAccess(CHidBackend& backend);
