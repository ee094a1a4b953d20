#pragma once

// The user's device list: one connection record per meter, kept in memory by the main window and
// on disk as Base/Objects.bin, a 156-byte header and the records of 621 bytes each, packed and
// little-endian, so the file is interchangeable with the Windows program's. Texts are kept as the
// file holds them (Windows-1251, zero-terminated in 64 bytes), so a record loads and saves byte
// for byte, the bytes behind a terminator included.

#include <array>
#include <string>
#include <vector>

#include "app/value_range.h"
#include "common/types.h"
#include "link/channel_kind.h"
#include "link/frame_protocols.h"

class CMessageBoxHost;

constexpr int kObjectRecordSize = 621;
constexpr int kObjectsHeaderSize = 156;
constexpr int kObjectTextSize = 64;
constexpr int kObjectReserved4Size = 251;
constexpr DWORD kObjectsFileVersion = 0x00010001;
constexpr DWORD kObjectReserved1 = 0x00001700;
inline constexpr const char* kObjectsMagic = "HeatMeter";
inline constexpr const char* kObjectsFileName = "Objects.bin";

using ObjectText = std::array<char, kObjectTextSize>;

struct ObjectRecord {
  BYTE NetAddress = 0;
  DWORD Reserved1 = 0;
  // One byte each in the file.
  ChannelKind ConnectionType = ChannelKind::kDirect;
  FrameProtocol Protocol = FrameProtocol::kModbusRtu;
  BYTE Timeout = 0;
  BYTE Retries = 0;
  ObjectText Name{};
  ObjectText Address{};
  ObjectText Note{};
  DWORD IpProtocol = 0;
  DWORD IpPort = 0;
  ObjectText IpAddress{};
  int ComPort = 0;
  DWORD BaudRate = 0;
  DWORD ByteSize = 0;
  DWORD Parity = 0;
  DWORD StopBits = 0;
  DWORD Reserved2 = 0;
  DWORD Reserved3 = 0;
  ObjectText Phone{};
  DWORD Flags = 0;
  std::array<BYTE, kObjectReserved4Size> Reserved4{};
  BYTE Reserved5 = 0;

  bool operator==(const ObjectRecord&) const = default;
};

// Offsets of the fields in the file.
namespace ObjectOffset {
inline constexpr int kNetAddress = 0;
inline constexpr int kReserved1 = 1;
inline constexpr int kConnectionType = 5;
inline constexpr int kProtocol = 6;
inline constexpr int kTimeout = 7;
inline constexpr int kRetries = 8;
inline constexpr int kName = 9;
inline constexpr int kAddress = 73;
inline constexpr int kNote = 137;
inline constexpr int kIpProtocol = 201;
inline constexpr int kIpPort = 205;
inline constexpr int kIpAddress = 209;
inline constexpr int kComPort = 273;
inline constexpr int kBaudRate = 277;
inline constexpr int kByteSize = 281;
inline constexpr int kParity = 285;
inline constexpr int kStopBits = 289;
inline constexpr int kReserved2 = 293;
inline constexpr int kReserved3 = 297;
inline constexpr int kPhone = 301;
inline constexpr int kFlags = 365;
inline constexpr int kReserved4 = 369;
inline constexpr int kReserved5 = 620;
}  // namespace ObjectOffset
static_assert(ObjectOffset::kReserved4 + kObjectReserved4Size == ObjectOffset::kReserved5);
static_assert(ObjectOffset::kReserved5 + 1 == kObjectRecordSize);
static_assert(ObjectOffset::kPhone + kObjectTextSize == ObjectOffset::kFlags);
static_assert(ObjectOffset::kIpAddress + kObjectTextSize == ObjectOffset::kComPort);

// Bit 0 of Flags: a direct link through the USB <-> LIN adapter, which speaks RTU with the X-25 CRC.
constexpr DWORD kObjectFlagUsbLin = 1;

// What the node dialog takes: the network address, the time-out and the attempts in a byte each,
// the IP port, and UDP (0) or TCP (1). A stored port or IP protocol outside its range loads as a
// new record has it.
inline constexpr IntRange kObjectByteRange{0, 255};
inline constexpr IntRange kObjectIpPortRange{0, 65535};
inline constexpr IntRange kObjectIpProtocolRange{0, 1};
inline constexpr DWORD kObjectDefaultIpPort = 502;
inline constexpr DWORD kObjectDefaultIpProtocol = 1;

// A record as the file holds it, its ranged fields brought into their ranges.
void gReadObjectRecord(const BYTE* src, ObjectRecord& out);
void gWriteObjectRecord(const ObjectRecord& r, BYTE* dst);

// The text up to its terminator (at most 63 bytes when the field holds none), as UTF-8.
std::string gObjectText(const ObjectText& field);
// Stores at most 63 Windows-1251 bytes and a terminator; the bytes behind it stay as they were.
void gSetObjectText(ObjectText& field, const std::string& utf8);

// The defaults of a connection kind; ports[i] non-zero when COM port i + 1 exists.
void gInitObjectRecord(ObjectRecord& r, ChannelKind connectionType, const BYTE* ports, int portCount);

// The whole file for these records, and the records a file's bytes hold: at most the header's
// count, and only records the bytes hold in full.
std::string gObjectsFileBytes(const std::vector<ObjectRecord>& records);
std::vector<ObjectRecord> gParseObjectsFile(const std::string& bytes);

class CObjectList {
 public:
  CObjectList() = default;
  virtual ~CObjectList() = default;

  // folder is the program folder; the file is folder/Base/Objects.bin. A missing file is created
  // empty. FALSE, with a box through m_Owner, when it cannot be opened; the list is then empty.
  BOOL Load(const std::string& folder);
  // The file is replaced only once the new one is complete: a failure leaves the old file as it
  // was, says why through m_Owner and returns FALSE.
  BOOL Save(const std::string& folder);

  static std::string FilePath(const std::string& folder);

  std::vector<ObjectRecord> m_Records;
  CMessageBoxHost* m_Owner = nullptr;

 private:
  void ReportError(int code);
};
