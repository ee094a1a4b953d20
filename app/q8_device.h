#pragma once

// The device object as the main window holds it: the flow meter with the window's view of its
// device-error latch, which the indicator shows and the user's click clears.

#include <atomic>

#include "engine/cq8.h"

class CQ8Device : public CQ8 {
 public:
  std::atomic<int>& FirstErrorLatch() { return m_ModbusProtocol.m_FirstErrorLatch; }
};
