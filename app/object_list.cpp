/*
 * Converts device records between memory and a packed file, and loads and saves the whole list.
 * gReadObjectRecord and gWriteObjectRecord hold the layout of one record; gObjectsFileBytes and
 * gParseObjectsFile build and take apart a whole file in memory, and CObjectList works against the
 * disk. Save gets its bytes from gObjectsFileBytes, while Load reads record by record and shares
 * only gReadObjectRecord with the in-memory parser. Ranges are corrected on reading, not on
 * writing. A failed open or write reaches the user through ReportError and the caller as FALSE.
 */
#include "app/object_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/bytes.h"
#include "common/encoding.h"
#include "common/message_box_host.h"
#include "common/system.h"

namespace {

namespace O = ObjectOffset;
// Behind the 16 magic bytes, the version and the record size, four bytes each: 16 + 4 + 4 = 24.
constexpr int kHeaderCountOffset = 24;
constexpr int kMagicSize = 16;

void readText(const BYTE* src, ObjectText& out) { std::memcpy(out.data(), src, kObjectTextSize); }
void writeText(const ObjectText& t, BYTE* dst) { std::memcpy(dst, t.data(), kObjectTextSize); }

// Writes all of bytes or reports the errno of the failure.
bool writeAll(int fd, const std::string& bytes, int& code) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before a byte is written is no failure; the same remainder is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is reported as EIO; going on would loop
    // without end.
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads up to size bytes; fewer only at the end of the file.
ssize_t readUpTo(int fd, BYTE* dst, size_t size) {
  size_t done = 0;
  // One read may return less than was asked for before the file ends, so only a read of 0 bytes
  // counts as the end.
  while (done < size) {
    const ssize_t n = ::read(fd, dst + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The fields a stored value outside their dialog's range would leave showing one thing and running
// another: such a value takes the new record's.
struct RangedField {
  // A pointer to member, so that one loop in bringIntoRange serves all rows.
  DWORD ObjectRecord::*field;
  IntRange range;
  DWORD def;
};
constexpr RangedField kRangedFields[] = {
    {&ObjectRecord::IpProtocol, kObjectIpProtocolRange, kObjectDefaultIpProtocol},
    {&ObjectRecord::IpPort, kObjectIpPortRange, kObjectDefaultIpPort},
};

// A stored port of 70000 lies outside 0 to 65535 and becomes 502; an IP protocol of 5 becomes 1.
// Fields without a row stay as read.
void bringIntoRange(ObjectRecord& r) {
  for (const RangedField& f : kRangedFields) r.*f.field = gWithinRange(r.*f.field, f.range, f.def);
}

}  // namespace

void gReadObjectRecord(const BYTE* s, ObjectRecord& r) {
  r.NetAddress = s[O::kNetAddress];
  r.Reserved1 = gGetLe32(s + O::kReserved1);
  r.ConnectionType = static_cast<ChannelKind>(s[O::kConnectionType]);
  r.Protocol = static_cast<FrameProtocol>(s[O::kProtocol]);
  r.Timeout = s[O::kTimeout];
  r.Retries = s[O::kRetries];
  readText(s + O::kName, r.Name);
  readText(s + O::kAddress, r.Address);
  readText(s + O::kNote, r.Note);
  r.IpProtocol = gGetLe32(s + O::kIpProtocol);
  r.IpPort = gGetLe32(s + O::kIpPort);
  readText(s + O::kIpAddress, r.IpAddress);
  // The cast brings back the -1 of a record without a port, which the file holds as four FF bytes.
  r.ComPort = static_cast<int>(gGetLe32(s + O::kComPort));
  r.BaudRate = gGetLe32(s + O::kBaudRate);
  r.ByteSize = gGetLe32(s + O::kByteSize);
  r.Parity = gGetLe32(s + O::kParity);
  r.StopBits = gGetLe32(s + O::kStopBits);
  r.Reserved2 = gGetLe32(s + O::kReserved2);
  r.Reserved3 = gGetLe32(s + O::kReserved3);
  readText(s + O::kPhone, r.Phone);
  r.Flags = gGetLe32(s + O::kFlags);
  std::memcpy(r.Reserved4.data(), s + O::kReserved4, kObjectReserved4Size);
  r.Reserved5 = s[O::kReserved5];
  bringIntoRange(r);
}

// d must have room for kObjectRecordSize bytes. The fields adjoin from offset 0 to 620, so every
// byte is set and the buffer need not be cleared first.
void gWriteObjectRecord(const ObjectRecord& r, BYTE* d) {
  d[O::kNetAddress] = r.NetAddress;
  gPutLe32(d + O::kReserved1, r.Reserved1);
  d[O::kConnectionType] = static_cast<BYTE>(r.ConnectionType);
  d[O::kProtocol] = static_cast<BYTE>(r.Protocol);
  d[O::kTimeout] = r.Timeout;
  d[O::kRetries] = r.Retries;
  writeText(r.Name, d + O::kName);
  writeText(r.Address, d + O::kAddress);
  writeText(r.Note, d + O::kNote);
  gPutLe32(d + O::kIpProtocol, r.IpProtocol);
  gPutLe32(d + O::kIpPort, r.IpPort);
  writeText(r.IpAddress, d + O::kIpAddress);
  gPutLe32(d + O::kComPort, static_cast<DWORD>(r.ComPort));
  gPutLe32(d + O::kBaudRate, r.BaudRate);
  gPutLe32(d + O::kByteSize, r.ByteSize);
  gPutLe32(d + O::kParity, r.Parity);
  gPutLe32(d + O::kStopBits, r.StopBits);
  gPutLe32(d + O::kReserved2, r.Reserved2);
  gPutLe32(d + O::kReserved3, r.Reserved3);
  writeText(r.Phone, d + O::kPhone);
  gPutLe32(d + O::kFlags, r.Flags);
  std::memcpy(d + O::kReserved4, r.Reserved4.data(), kObjectReserved4Size);
  d[O::kReserved5] = r.Reserved5;
}

std::string gObjectText(const ObjectText& field) {
  size_t n = 0;
  while (n < kObjectTextSize - 1 && field[n] != '\0') ++n;
  return gCp1251ToUtf8(std::string_view(field.data(), n));
}

void gSetObjectText(ObjectText& field, const std::string& utf8) {
  std::string bytes = gUtf8ToCp1251(utf8);
  // Windows-1251 has one byte per character, so the cut cannot split one; cutting the UTF-8 text
  // instead could.
  if (bytes.size() > kObjectTextSize - 1) bytes.resize(kObjectTextSize - 1);
  std::memcpy(field.data(), bytes.data(), bytes.size());
  field[bytes.size()] = '\0';
}

void gInitObjectRecord(ObjectRecord& r, ChannelKind connectionType, const BYTE* ports, int portCount) {
  // The defaults of each kind: protocol and answer time-out.
  struct KindRow {
    ChannelKind kind;
    FrameProtocol protocol;
    BYTE timeout;
  };
  constexpr KindRow kKinds[] = {
      {ChannelKind::kDirect, FrameProtocol::kModbusAscii, 3},
      {ChannelKind::kModem, FrameProtocol::kModbusAscii, 7},
      {ChannelKind::kIp, FrameProtocol::kModbusTcp, 3},
      {ChannelKind::kMap, FrameProtocol::kModbusTcp, 3},
  };
  // Taken when no row of kKinds matches, so an unlisted kind starts with RTU and a time-out of 3.
  const KindRow kOther = {connectionType, FrameProtocol::kModbusRtu, 3};
  // Clears whatever r held, the bytes behind the text terminators included; fields not set below,
  // such as Parity and StopBits, stay 0.
  r = ObjectRecord{};
  r.Reserved1 = kObjectReserved1;
  r.ConnectionType = connectionType;
  r.Retries = 5;
  gSetObjectText(r.Name, "---");
  r.IpProtocol = kObjectDefaultIpProtocol;
  gSetObjectText(r.IpAddress, "192.168.1.1");
  r.IpPort = kObjectDefaultIpPort;
  r.ComPort = -1;
  // The first existing port wins: ports {0, 0, 1, 1} gives ComPort 3. With a null array or no port
  // present the -1 stays.
  for (int i = 0; ports != nullptr && i < portCount; ++i) {
    if (ports[i] != 0) {
      r.ComPort = i + 1;
      break;
    }
  }
  r.BaudRate = 19200;
  r.ByteSize = 8;
  const KindRow* kind = &kOther;
  for (const KindRow& row : kKinds)
    if (row.kind == connectionType) kind = &row;
  r.Protocol = kind->protocol;
  r.Timeout = kind->timeout;
}

// Two records make 156 + 2 * 621 = 1398 bytes, the second starting at 777. The string starts out
// zeroed, so header bytes not set below are 0.
std::string gObjectsFileBytes(const std::vector<ObjectRecord>& records) {
  std::string out(kObjectsHeaderSize + records.size() * kObjectRecordSize, '\0');
  auto* p = reinterpret_cast<BYTE*>(out.data());
  std::memcpy(p, kObjectsMagic, std::strlen(kObjectsMagic));
  static_assert(kMagicSize + 12 + 128 == kObjectsHeaderSize);
  gPutLe32(p + kMagicSize, kObjectsFileVersion);
  gPutLe32(p + kMagicSize + 4, kObjectRecordSize);
  gPutLe32(p + kHeaderCountOffset, static_cast<DWORD>(records.size()));
  for (size_t i = 0; i < records.size(); ++i)
    gWriteObjectRecord(records[i], p + kObjectsHeaderSize + i * kObjectRecordSize);
  return out;
}

std::vector<ObjectRecord> gParseObjectsFile(const std::string& bytes) {
  std::vector<ObjectRecord> out;
  BYTE header[kObjectsHeaderSize] = {};
  std::memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), kObjectsHeaderSize));
  const int count = static_cast<int>(gGetLe32(header + kHeaderCountOffset));
  // A count above 0x7FFFFFFF turns negative in the cast and gives an empty list. The size test
  // also keeps the unsigned subtraction below from wrapping.
  if (count <= 0 || bytes.size() <= kObjectsHeaderSize) return out;
  // The file, not the count, bounds what is taken in.
  const size_t whole = (bytes.size() - kObjectsHeaderSize) / kObjectRecordSize;
  // With 1400 bytes and a count of 5, 1244 / 621 leaves 2 whole records; the 2 bytes left over are
  // ignored.
  const size_t n = std::min(whole, static_cast<size_t>(count));
  out.resize(n);
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data()) + kObjectsHeaderSize;
  for (size_t i = 0; i < n; ++i) gReadObjectRecord(p + i * kObjectRecordSize, out[i]);
  return out;
}

std::string CObjectList::FilePath(const std::string& folder) { return folder + "/Base/" + kObjectsFileName; }

// code is an errno value. Without an owner no box appears, and only the FALSE of Load or Save
// tells of the failure.
void CObjectList::ReportError(int code) {
  if (m_Owner != nullptr)
    m_Owner->MessageBox(gGetSystemErrorText(static_cast<DWORD>(code)), kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}

BOOL CObjectList::Load(const std::string& folder) {
  // Done before the open, so that a failure does not leave the previous folder's records in the
  // list.
  m_Records.clear();
  // O_CREAT makes the file but not the Base folder; when that is missing, the open fails.
  const int fd = ::open(FilePath(folder).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    ReportError(errno);
    return FALSE;
  }
  BYTE header[kObjectsHeaderSize] = {};
  const ssize_t got = readUpTo(fd, header, sizeof header);
  // A file just created is empty, so the zeroed header gives a count of 0 and Load succeeds with
  // no records.
  const int count = got < 0 ? 0 : static_cast<int>(gGetLe32(header + kHeaderCountOffset));
  BYTE record[kObjectRecordSize];
  // One record at a time: a count that lies costs nothing beyond the file's own length.
  for (int i = 0; i < count; ++i) {
    // A record cut off by the end of the file, or a read error, ends the list; the records before
    // it are kept.
    if (readUpTo(fd, record, sizeof record) != kObjectRecordSize) break;
    ObjectRecord r;
    gReadObjectRecord(record, r);
    m_Records.push_back(r);
  }
  ::close(fd);
  return TRUE;
}

BOOL CObjectList::Save(const std::string& folder) {
  const std::string path = FilePath(folder);
  // In the same folder as the target, hence on the same file system, which rename needs to replace
  // the file in one step.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    ReportError(errno);
    return FALSE;
  }
  int code = 0;
  bool ok = writeAll(fd, gObjectsFileBytes(m_Records), code);
  // The data must be on disk before the rename; otherwise a power cut could leave the new name on
  // incomplete contents.
  if (ok && ::fsync(fd) != 0) {
    code = errno;
    ok = false;
  }
  // close runs even after a failure, to free the descriptor, but its error counts only when
  // nothing failed earlier, so the first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    code = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    code = errno;
    ok = false;
  }
  // The cause is already in code, so unlink may change errno without harm to the message.
  if (!ok) {
    ::unlink(temp.c_str());
    ReportError(code);
    return FALSE;
  }
  return TRUE;
}
