// Writes the seed corpus of every fuzz target into DIR/<target>/: valid inputs made by the
// program's own builders (frames, the device list file, sealed records) and by the examples the
// file formats are described with, so a run starts from inputs that reach deep into each reader.
// Usage: q8_fuzz_seeds DIR

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/object_list.h"
#include "common/bytes.h"
#include "common/checksums.h"
#include "common/encoding.h"
#include "engine/device_data.h"
#include "link/frame_protocols.h"
#include "pages/plain/archive_records.h"

namespace {

using Bytes = std::vector<BYTE>;

// Set once by main before the first seed function runs; Write builds every path from it.
std::string g_Dir;

// An already existing folder only makes mkdir fail, and the result is not looked at, so a second
// run reuses it. Truncation replaces a seed of the same number, so a caller must keep its numbers
// distinct within one target.
void Write(const char* target, int n, const Bytes& bytes) {
  const std::string folder = g_Dir + "/" + target;
  mkdir(folder.c_str(), 0755);
  std::ofstream out(folder + "/seed-" + std::to_string(n), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The text follows the selector in code page 1251 and without a terminator: Text(3, "DU=50") gives
// 03 44 55 3D 35 30.
Bytes Text(BYTE selector, const std::string& utf8) {
  Bytes b = {selector};
  const std::string cp1251 = gUtf8ToCp1251(utf8);
  b.insert(b.end(), cp1251.begin(), cp1251.end());
  return b;
}

// The CRC is taken before either of its bytes is appended, and goes low byte first, as Modbus RTU
// sends it.
Bytes WithCrc(Bytes frame) {
  const WORD crc = gCrc16Modbus(frame.data(), static_cast<WORD>(frame.size()));
  frame.push_back(static_cast<BYTE>(crc & 0xFF));
  frame.push_back(static_cast<BYTE>(crc >> 8));
  return frame;
}

void FrameSeeds() {
  // A register read answer: its byte count of 20 must match the bytes the loop adds, here ten
  // registers.
  Bytes read = {0x01, 0x03, 20};
  for (int i = 0; i < 20; ++i) read.push_back(static_cast<BYTE>(i * 13));
  // After the read come an exception (function 3 with the top bit set), a write of 10 registers
  // from 200, and a file record. In the last, 0x0C counts the 12 bytes after it, and 0x0B the
  // reference type and ten data bytes.
  const Bytes answers[] = {WithCrc(read), WithCrc({0x01, 0x83, 0x02}), WithCrc({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0A}),
                           WithCrc({0x01, 0x14, 0x0C, 0x0B, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0x00, 0x01})};
  const Bytes counterAnswer = {0xFD, 0x00, 0x00, '*', 'U', 0x00, 0xFE};
  int n = 0;
  for (int code = 0; code < 6; ++code) {
    const auto protocol = static_cast<FrameProtocol>(code);
    for (const Bytes& a : answers) {
      const Bytes& frame = protocol == FrameProtocol::kPulseCounter ? counterAnswer : a;
      // Fresh counters for each frame, as the target's raw decode check has for its own request.
      FrameCounters counters;
      BYTE wire[MAX_FRAME];
      WORD len = 0;
      gPrepareBufferByProtocol(protocol, frame.data(), static_cast<WORD>(frame.size()), counters, wire, &len, nullptr);
      // The target scales the room byte by MAX_FRAME / 255, so 0xFF gives the decoder the full
      // MAX_FRAME.
      Bytes seed = {static_cast<BYTE>(code), 0xFF};
      seed.insert(seed.end(), wire, wire + len);
      Write("frames", n++, seed);
    }
  }
}

ObjectRecord NamedRecord(ChannelKind kind, const char* name) {
  const BYTE ports[4] = {0, 0, 1, 1};
  ObjectRecord r;
  gInitObjectRecord(r, kind, ports, 4);
  gSetObjectText(r.Name, name);
  gSetObjectText(r.Address, "ул. Заводская, 1");
  gSetObjectText(r.Phone, "+79990000000");
  return r;
}

// One list without records and one with a record of each of four channel kinds.
void ObjectsSeeds() {
  const std::string files[] = {
      gObjectsFileBytes({}),
      gObjectsFileBytes({NamedRecord(ChannelKind::kDirect, "Узел 1"), NamedRecord(ChannelKind::kModem, "Узел 2"),
                         NamedRecord(ChannelKind::kIp, "Узел 3"), NamedRecord(ChannelKind::kMap, "Узел 4")})};
  int n = 0;
  for (const std::string& f : files) Write("objects_file", n++, Bytes(f.begin(), f.end()));
}

void TextSeeds() {
  const Bytes texts[] = {
      Text(0, "INGENEER_OTK=Иванов И.И.\r\nISPOLNITEL=Петров\r\nPOVERITEL=Сидоров\r\nUPAKOVKA=Кузнецов\r\n"),
      Text(1, "PARAM=Temp ADDRESS=700 TYPE=FLOAT ACCESS=RW LOG=1\r\nPARAM=Счетчик TYPE=ULONG ADDRESS=120\r\n"
              "PARAM=Ofs LOG=1 ACCESS=RW TYPE=SLONG ADDRESS=1500"),
      Text(2, "PARAM=Reset ADDRESS=690 HEXREGISTERS=1 MIN=0 MAX=10\r\nPARAM=Пара ADDRESS=500 HEXREGISTERS=00010002\r\n"),
      Text(3, "DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n"),
  };
  int n = 0;
  for (const Bytes& t : texts) Write("text_config", n++, t);
}

void PresetSeeds() {
  // Each seed is the value as four little-endian bytes, then the digits without a terminator: 5
  // with "1" gives 05 00 00 00 31. 0xFFFFFFF6 is -10 when read as signed, and 70000 does not fit
  // in 16 bits.
  const std::pair<DWORD, const char*> presets[] = {{5, "1"}, {300, "00010002"}, {0xFFFFFFF6, "ABCDE"},
                                                    {70000, "0000000000000000000000000000000000000000000000000000000000000001"}};
  int n = 0;
  for (const auto& [value, hex] : presets) {
    Bytes b(4);
    gPutLe32(b.data(), value);
    b.insert(b.end(), hex, hex + std::char_traits<char>::length(hex));
    Write("preset_hex", n++, b);
  }
}

// Must come last: the CRC32 at offset 60 covers bytes 0 to 59, so a field changed afterwards no
// longer agrees with it. The resize pads a short record with zeros.
Bytes Sealed(Bytes record) {
  record.resize(kRecordStride);
  gPutLe32(record.data() + 60, gCrc32(record.data(), 60));
  return record;
}

Bytes EventRecordBytes(int key, BYTE code, WORD reg) {
  Bytes r(kRecordStride);
  gPutLe32(r.data() + EventRecordOffset::kSortKey, static_cast<DWORD>(key));
  r[EventRecordOffset::kEvent] = code;
  gPutLe32(r.data() + EventRecordOffset::kOperatingMinutes, 61);
  gPutLe32(r.data() + EventRecordOffset::kUnixTime, 1425564429);
  // Binary-coded decimal, seconds first, then minutes, hours, day, month and year. It names the
  // same moment as the Unix time above, which falls at 14:07:09 UTC.
  const BYTE clock[6] = {0x09, 0x07, 0x14, 0x05, 0x03, 0x15};
  std::copy(clock, clock + 6, r.begin() + EventRecordOffset::kClock);
  r[EventRecordOffset::kValueType] = 3;
  gPutLe16(r.data() + EventRecordOffset::kRegister, reg);
  gPutLe16(r.data() + EventRecordOffset::kOldValue, 65);
  gPutLe16(r.data() + EventRecordOffset::kNewValue, 67);
  return Sealed(r);
}

Bytes ValueRecordBytes(int key) {
  Bytes r(kRecordStride);
  gPutLe32(r.data() + ValueRecordOffset::kSortKey, static_cast<DWORD>(key));
  gPutLe32(r.data() + ValueRecordOffset::kOperatingMinutes, 600);
  const BYTE clock[6] = {0x00, 0x30, 0x12, 0x01, 0x02, 0x21};
  std::copy(clock, clock + 6, r.begin() + ValueRecordOffset::kClock);
  gPutLe32(r.data() + ValueRecordOffset::kFlow, 0x41200000);  // 10.0f
  return Sealed(r);
}

void DeviceFileSeeds() {
  int n = 0;
  for (WORD kind = 1; kind <= 5; ++kind) {
    Bytes seed = {2};
    // The second kind is 4 beside kind 1 and otherwise 1, so the two entries never share a kind.
    for (WORD k : {kind, static_cast<WORD>(kind == 1 ? 4 : 1)}) {
      FileInfo f;
      f.m_Readable = kFileReadable;
      f.m_RecordCount = 3;
      f.m_RecordSize = kRecordStride;
      f.m_Kind = k;
      BYTE entry[FileInfo::kSize];
      f.ToBytes(entry);
      seed.insert(seed.end(), entry, entry + sizeof entry);
    }
    // Must go through the kinds in the same order as the entries above, since records carry no
    // mark of the file they belong to.
    for (WORD k : {kind, static_cast<WORD>(kind == 1 ? 4 : 1)}) {
      for (int j = 0; j < 3; ++j) {
        // Keys run 3, 2, 1, against the ascending order that the target checks after sorting. The
        // middle event gets a code different from its neighbours.
        const Bytes r = gIsEventFileKind(k) ? EventRecordBytes(3 - j, j == 1 ? 2 : 3, 540) : ValueRecordBytes(3 - j);
        seed.insert(seed.end(), r.begin(), r.end());
      }
    }
    Write("device_files", n++, seed);
  }
}

// The target decodes the settings by arithmetic: a channel byte of 4 gives 4 % 17 - 1 = 3 and 0
// gives -1, an unused meter; weight 32 / 16 is 2, deviation 25 / 50 is 0.5, and polls are 1 + 2 %
// 4 = 3.
void CounterSeeds() {
  // Meters 0 and 2 on counters 3 and 7; pulse weights 1 and 2; 0.5 % deviation; 100 points; 3 polls.
  const Bytes settings = {4, 0, 8, 0, 16, 16, 32, 16, 25, 100, 2, 0};
  // The leading 9 is the answer's length: one zero byte and two little-endian words of four bytes.
  // A count of 400 goes out as 90 01 00 00.
  auto reading = [](DWORD count, DWORD ticks) {
    Bytes b = {9, 0x00};
    for (DWORD v : {count, ticks})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    return b;
  };
  Bytes seed = settings;
  // The scripted counter hands out one answer per request, in order, so an answer added or dropped
  // here shifts all that follow.
  for (int meter = 0; meter < 2; ++meter) {
    const Bytes connect[] = {{2, '*', 'U'}, {2, 0x00, 0x21}, {2, '*', 'U'}, {2, '*', 'U'}, reading(0, 0)};
    for (const Bytes& a : connect) seed.insert(seed.end(), a.begin(), a.end());
  }
  // Count and ticks grow in step, so each rate stays constant: the first is 400 at 20000 ticks,
  // then 800 at 40000. The number of rounds matches the three polls in the settings.
  for (DWORD k = 1; k <= 3; ++k) {
    for (DWORD rate : {400u, 100u}) {
      const Bytes r = reading(rate * k, 20000 * k);
      seed.insert(seed.end(), r.begin(), r.end());
    }
  }
  Write("counter_answers", 0, seed);
  // Only the first request is answered with this; once the script is empty, the counter goes back
  // to acknowledging.
  Bytes nack = settings;
  nack.insert(nack.end(), {2, '*', 'N'});
  Write("counter_answers", 1, nack);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  g_Dir = argv[1];
  // Has to precede the seed functions, because mkdir makes one level only and Write adds the
  // target's folder beneath this one.
  mkdir(g_Dir.c_str(), 0755);
  FrameSeeds();
  ObjectsSeeds();
  TextSeeds();
  PresetSeeds();
  DeviceFileSeeds();
  CounterSeeds();
  return 0;
}
