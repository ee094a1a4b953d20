#pragma once

// The records the engine shares with the pages: the meter's register image, what is known of the
// connected meter, the device file directory, archive entries and the readings samples.

#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"

inline constexpr int kRegisterCount = 1002;
inline constexpr int kRegisterImageSize = 2 * kRegisterCount;

// Swaps the two bytes of every whole register of a block: wire order (high byte first) to host
// order and back. A trailing odd byte is left as it is.
void gSwapRegisterBytes(BYTE* block, int byteCount);

// Registers 0 to 1001 of the meter, register r at bytes 2r and 2r + 1, each in host order
// (little-endian). A 32-bit value spans two registers and a 64-bit one four, the lowest register
// holding the least significant word, so a value reads as a plain little-endian number at 2r.
// A value that would reach past the last register reads as 0 and is not written.
struct RegisterImage {
  BYTE m_Bytes[kRegisterImageSize] = {};

  BYTE* At(int reg) { return m_Bytes + 2 * reg; }
  const BYTE* At(int reg) const { return m_Bytes + 2 * reg; }
  void Clear();
  // Wire order <-> host order for count registers from reg on.
  void SwapRegisters(int reg, int count);

  WORD GetU16(int reg) const;
  short GetI16(int reg) const;
  DWORD GetU32(int reg) const;
  float GetFloat(int reg) const;
  double GetDouble(int reg) const;
  void SetU16(int reg, WORD v);
  void SetI16(int reg, short v);
  void SetU32(int reg, DWORD v);
  void SetFloat(int reg, float v);
  void SetDouble(int reg, double v);
};
static_assert(sizeof(RegisterImage) == 2004);

// Record 0 of a device file: five registers, each swapped to host order like any register.
struct FileInfo {
  WORD m_Reserved = 0;
  WORD m_Readable = 0;  // 1 when the file may be read
  WORD m_RecordCount = 0;
  WORD m_RecordSize = 0;  // bytes
  WORD m_Kind = 0;        // 1 and 4 event files, 2, 3 and 5 value archives

  static constexpr int kSize = 10;
  static FileInfo FromBytes(const BYTE* p);
  void ToBytes(BYTE* p) const;
};
static_assert(sizeof(FileInfo) == FileInfo::kSize);

inline constexpr WORD kFileReadable = 1;
inline constexpr int kDeviceRecordSize = 64;

// One record of the device's event files, with the file it came from.
struct ArchiveRecord {
  BYTE m_Record[kDeviceRecordSize] = {};  // 32 registers in host order
  DWORD m_FileIndex = 0;                  // 0-based directory index
  DWORD m_FileKind = 0;
};
static_assert(sizeof(ArchiveRecord) == 72);

inline constexpr int kTrendCounters = 29;
inline constexpr int kSampleValueCount = 9;

// One readings sample. The nine doubles, in this order, are also the order of the engine's current
// values and of the value kinds the graphs plot.
struct SampleRecord {
  double m_Flow = 0;         // register 100, filtered when a readings filter is chosen
  double m_AdcCode = 0;      // register 114, filtered likewise
  double m_RawFlow = 0;
  double m_RawAdcCode = 0;
  double m_CoilCurrent = 0;  // register 1000
  double m_RefFlow[4] = {};
  // Index 1 flow, 2 ADC code, 3 to 6 reference flows 1 to 4; the others stay 0.
  int m_Rises[kTrendCounters] = {};
  int m_Falls[kTrendCounters] = {};

  double Value(int kind) const;
  void SetValue(int kind, double v);
};
static_assert(sizeof(SampleRecord) == 304);

inline constexpr int kSampleHistorySize = 5000;

// The newest readings, oldest first.
struct SampleHistory {
  SampleRecord m_Samples[kSampleHistorySize];
  int m_Count = 0;

  void Clear();
};

inline constexpr int kDeviceTextSize = 300;

// What the engine knows of the connected meter.
struct DeviceData {
  char m_Text[kDeviceTextSize] = {};  // the device designation after a connect
  RegisterImage m_Image;              // what the meter last reported
  std::vector<FileInfo> m_Files;      // entry i describes file number i + 1

  void Clear();
};

inline constexpr const char* kModelName = "МК";

// "МК-15-6-A": model, nominal diameter, maximum flow and accuracy class of the meter, from the
// registers of its image.
std::string gMakeDeviceDesignation(const DeviceData& dev);

// The accuracy class of register 550: the character of its low byte, a Windows-1251 code as the
// meter's texts are; empty for a meter that reports none (0).
std::string gDeviceClassText(const RegisterImage& image);
