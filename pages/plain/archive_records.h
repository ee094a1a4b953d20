#pragma once

// The meter's archive records: event records of the event files (kinds 1 and 4) and value
// records of the value archives (kinds 2, 3 and 5). Both are 64-byte images as the engine holds
// them after swapping the bytes of every register, so every field reads little-endian, packed
// with no alignment, and each record ends in the CRC-32 of its first 60 bytes.

#include <cstdint>
#include <string>

#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/named_values.h"

inline constexpr int kRecordStride = kDeviceRecordSize;

enum class EventCode : BYTE {
  None = 0,
  ParamWrite = 2,
  PowerOn = 3,
  Restart = 4,
  StackError = 16,
  MeasurementError = 17,
  ClockError = 18,
  FirstStart = 19,
  FirmwareReload = 20,
  StackCleared = 21,
};

// How the two values of an event record are laid out in their 8-byte fields.
enum class EventValueType : BYTE {
  None = 0,
  U8 = 1,
  I8 = 2,
  U16 = 3,
  I16 = 4,
  U32 = 5,
  I32 = 6,
  Float = 7,
  U64 = 8,
  I64 = 9,
  Double = 10,
  DateTime = 17,  // six BCD bytes: second, minute, hour, day, month, year - 2000
};

inline constexpr int kClockBytes = 6;
inline constexpr int kEventValueBytes = 8;
inline constexpr int kKeyUidBytes = 4;

// Byte offsets of the event record.
namespace EventRecordOffset {
inline constexpr int kSortKey = 0;
inline constexpr int kEvent = 8;
inline constexpr int kOperatingMinutes = 9;
inline constexpr int kUnixTime = 13;
inline constexpr int kClock = 17;
inline constexpr int kValueType = 23;
inline constexpr int kRegister = 24;
inline constexpr int kOldValue = 26;
inline constexpr int kNewValue = 34;
inline constexpr int kKeyUid = 42;
inline constexpr int kErrors = 46;
inline constexpr int kOrderNumber = 50;
inline constexpr int kCrc = 60;
}  // namespace EventRecordOffset
static_assert(EventRecordOffset::kNewValue + kEventValueBytes == EventRecordOffset::kKeyUid);
static_assert(EventRecordOffset::kCrc + 4 == kRecordStride);

// Byte offsets of the value record.
namespace ValueRecordOffset {
inline constexpr int kSortKey = 0;
inline constexpr int kOperatingMinutes = 8;
inline constexpr int kClock = 12;
inline constexpr int kIntegralPlus = 18;
inline constexpr int kIntegralMinus = 26;
inline constexpr int kFlow = 34;
inline constexpr int kErrors = 38;
inline constexpr int kErrorMinutes = 42;
inline constexpr int kFlowMin = 46;
inline constexpr int kFlowMax = 50;
inline constexpr int kWaterResistance = 54;
inline constexpr int kCrc = 60;
}  // namespace ValueRecordOffset
static_assert(ValueRecordOffset::kWaterResistance + 6 == ValueRecordOffset::kCrc);
static_assert(ValueRecordOffset::kCrc + 4 == kRecordStride);

struct EventRecord {
  std::int64_t m_SortKey = 0;
  BYTE m_Event = 0;
  DWORD m_OperatingMinutes = 0;
  DWORD m_UnixTime = 0;  // seconds since 1970 UTC; 0 not set
  BYTE m_Clock[kClockBytes] = {};
  BYTE m_ValueType = 0;
  WORD m_Register = 0;  // the parameter written, for code 2
  BYTE m_OldValue[kEventValueBytes] = {};
  BYTE m_NewValue[kEventValueBytes] = {};
  BYTE m_KeyUid[kKeyUidBytes] = {};
  DWORD m_Errors = 0;
  DWORD m_OrderNumber = 0;

  static EventRecord FromBytes(const BYTE* record);
};

struct ValueRecord {
  std::int64_t m_SortKey = 0;
  DWORD m_OperatingMinutes = 0;
  BYTE m_Clock[kClockBytes] = {};
  double m_IntegralPlus = 0;
  double m_IntegralMinus = 0;
  float m_Flow = 0;
  DWORD m_Errors = 0;
  DWORD m_ErrorMinutes = 0;     // kinds 3 and 5
  float m_FlowMin = 0;          // kinds 3 and 5
  float m_FlowMax = 0;          // kinds 3 and 5
  float m_WaterResistance = 0;  // kOhm, kind 5

  static ValueRecord FromBytes(const BYTE* record);
};

// Little-endian fields of a record that common/bytes.h has no reader for.
std::uint64_t gGetLe64(const BYTE* p);
float gGetLeFloat(const BYTE* p);
double gGetLeDouble(const BYTE* p);

inline bool gIsEventFileKind(WORD kind) { return kind == 1 || kind == 4; }
inline bool gIsValueFileKind(WORD kind) { return kind == 2 || kind == 3 || kind == 5; }
// Kinds 3 and 5 carry the error time and the flow extremes.
inline bool gHasFlowExtremes(WORD kind) { return kind == 3 || kind == 5; }

// The record ends in the standard CRC-32 of its first 60 bytes.
BOOL gIsRecordValid(const BYTE* record);
std::int64_t gRecordSortKey(const BYTE* record);
// Orders count records of 64 bytes in place by their sort keys, ascending, by exchange: equal keys
// are never swapped with each other, so the result is the one the meter's own tools show.
void gSortRecords(BYTE* records, int count);

// "05.03.2015 14:07:09" from the meter's BCD clock.
std::string gClockText(const BYTE* bcd);
// "1ч:1мин".
std::string gMinutesText(DWORD minutes);
// The computer's local time, two-digit year; "---" for 0, "error" when it cannot be converted.
std::string gUnixTimeText(DWORD seconds);
// "%e" beyond 1e9, else the fixed-width number form without padding.
std::string gRealText(double value);
// "%e" beyond 1e9, else "%f": the dump and the flow extremes.
std::string gFixedOrExpText(double value);

// The parameter whose register was written, or "Write addr=0700".
std::string gWrittenParamName(WORD reg);
// The name the list and the filter show for an event.
std::string gEventName(BYTE code, WORD reg);

struct EventValueTexts {
  std::string oldText;
  std::string newText;
};
// The old and new value cells of the event list, names of coded parameters included, before the
// cells that the code blanks are blanked.
EventValueTexts gEventValueTexts(const EventRecord& record, const CNamedValueTables& tables);
