#include "app/object_list.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/message_box_host.h"
#include "window_test_support.h"

namespace {

// Keeps each message instead of showing it and answers IDOK at once, so a failing load or save
// runs on without a user and the test can count the boxes.
class CBoxHost : public CMessageBoxHost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    boxes.push_back({text, caption, type});
    return IDOK;
  }
  std::vector<RecordedBox> boxes;
};

// A file that cannot be opened reads as an empty string, just like an empty one, so a test that
// cares whether the file exists must ask stat.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates whatever was there. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the next call reads it.
void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A record with a different value in every field, bytes behind the terminators included; the
// ranged fields within what the node dialog takes.
ObjectRecord distinctRecord(BYTE seed) {
  ObjectRecord r;
  r.NetAddress = seed;
  r.Reserved1 = 0x11223344u + seed;
  r.ConnectionType = static_cast<ChannelKind>(seed % 4);
  r.Protocol = FrameProtocol::kPpp;
  r.Timeout = 9;
  r.Retries = 4;
  for (ObjectText* t : {&r.Name, &r.Address, &r.Note, &r.IpAddress, &r.Phone})
    for (size_t i = 0; i < t->size(); ++i) (*t)[i] = static_cast<char>('A' + (i + seed) % 26);
  r.Name[5] = '\0';
  r.IpProtocol = 1;
  r.IpPort = 40001;
  r.ComPort = -1;
  r.BaudRate = 57600;
  r.ByteSize = 7;
  r.Parity = 2;
  r.StopBits = 1;
  r.Reserved2 = 0xA5A5A5A5u;
  r.Reserved3 = 0x5A5A5A5Au;
  r.Flags = 0xF0000001u;
  for (size_t i = 0; i < r.Reserved4.size(); ++i) r.Reserved4[i] = static_cast<BYTE>(i ^ seed);
  r.Reserved5 = 0xEE;
  return r;
}

// m_Host is declared before m_List and is therefore destroyed after it, so the list's m_Owner
// pointer stays valid for the list's whole life.
class ObjectListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(m_Folder.Path("Base").c_str(), 0755);
    m_List.m_Owner = &m_Host;
  }
  std::string File() const { return CObjectList::FilePath(m_Folder.Folder()); }

  CScratchFolder m_Folder;
  CBoxHost m_Host;
  CObjectList m_List;
};

}  // namespace

// Every field sits at its offset, little-endian: parity at 285 and stop bits at 289.
TEST(ObjectRecordLayout, FieldsAtTheirOffsets) {
  const ObjectRecord r = distinctRecord(3);
  BYTE b[kObjectRecordSize] = {};
  gWriteObjectRecord(r, b);
  struct {
    int offset;
    DWORD value;
  } rows[] = {{1, r.Reserved1},  {201, r.IpProtocol}, {205, r.IpPort},    {273, 0xFFFFFFFFu}, {277, r.BaudRate},
              {281, r.ByteSize}, {285, r.Parity},     {289, r.StopBits},  {293, r.Reserved2}, {297, r.Reserved3},
              {365, r.Flags}};
  // The port 70000 is 0x11170, so bytes 205 to 208 hold 70 11 01 00. A ComPort of -1 shows up at
  // 273 as 0xFFFFFFFF.
  for (const auto& row : rows) EXPECT_EQ(gGetLe32(b + row.offset), row.value) << row.offset;
  EXPECT_EQ(b[0], r.NetAddress);
  EXPECT_EQ(b[5], static_cast<BYTE>(r.ConnectionType));
  EXPECT_EQ(b[6], static_cast<BYTE>(r.Protocol));
  EXPECT_EQ(b[7], r.Timeout);
  EXPECT_EQ(b[8], r.Retries);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 9), 5), std::string(r.Name.data(), 5));
  EXPECT_EQ(b[209], static_cast<BYTE>(r.IpAddress[0]));
  EXPECT_EQ(b[301], static_cast<BYTE>(r.Phone[0]));
  EXPECT_EQ(b[369], r.Reserved4[0]);
  // Offset 620 is the last byte of a 621-byte record.
  EXPECT_EQ(b[620], 0xEE);
}

TEST(ObjectRecordDefaults, ByConnectionKind) {
  BYTE ports[32] = {};
  ports[0] = 1;
  struct {
    int kind;
    FrameProtocol protocol;
    BYTE timeout;
  } rows[] = {{0, FrameProtocol::kModbusAscii, 3}, {1, FrameProtocol::kModbusAscii, 7},
              {2, FrameProtocol::kModbusTcp, 3},   {3, FrameProtocol::kModbusTcp, 3},
              {4, FrameProtocol::kModbusRtu, 3},   {200, FrameProtocol::kModbusRtu, 3}};
  // Kind 1 alone gets the longer timeout of 7. Kinds past the four known ones, 4 and 200, still
  // get a usable record with RTU framing.
  for (const auto& row : rows) {
    // Starts from a filled record, so the zeros expected in Flags and Reserved5 show that old
    // contents are overwritten.
    ObjectRecord r = distinctRecord(1);
    gInitObjectRecord(r, static_cast<ChannelKind>(row.kind), ports, 32);
    EXPECT_EQ(r.Protocol, row.protocol) << row.kind;
    EXPECT_EQ(r.Timeout, row.timeout) << row.kind;
    EXPECT_EQ(r.Retries, 5) << row.kind;
    EXPECT_EQ(static_cast<int>(r.ConnectionType), row.kind) << row.kind;
    EXPECT_EQ(r.Reserved1, 0x1700u);
    EXPECT_EQ(r.IpPort, 502u);
    EXPECT_EQ(r.IpProtocol, 1u);
    EXPECT_EQ(gObjectText(r.Name), "---");
    EXPECT_EQ(gObjectText(r.IpAddress), "192.168.1.1");
    EXPECT_EQ(r.BaudRate, 19200u);
    EXPECT_EQ(r.ByteSize, 8u);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.Reserved5, 0);
  }
}

TEST(ObjectRecordDefaults, FirstPresentPort) {
  struct {
    std::vector<int> present;
    int port;
  } rows[] = {{{}, -1}, {{3}, 3}, {{1, 3}, 1}, {{32}, 32}};
  for (const auto& row : rows) {
    BYTE ports[32] = {};
    // Port n has its flag at index n - 1, so port 32 uses the last of the 32 entries. The lowest
    // port present wins, and -1 stands for none.
    for (int n : row.present) ports[n - 1] = 1;
    ObjectRecord r;
    gInitObjectRecord(r, ChannelKind::kDirect, ports, 32);
    EXPECT_EQ(r.ComPort, row.port);
  }
}

TEST(ObjectText, BoundedByItsFieldAndKeepsWhatLiesBehind) {
  ObjectText t{};
  t.fill('x');
  EXPECT_EQ(gObjectText(t), std::string(63, 'x'));  // no terminator: its first 63 characters
  // Four Cyrillic letters take four bytes in Windows-1251, which puts the terminator at index 4
  // and leaves the old 'x' at index 5.
  gSetObjectText(t, "Узел");
  EXPECT_EQ(gObjectText(t), "Узел");
  EXPECT_EQ(static_cast<BYTE>(t[0]), 0xD3);  // Windows-1251 on disk
  EXPECT_EQ(t[4], '\0');
  EXPECT_EQ(t[5], 'x');
  gSetObjectText(t, std::string(100, 'a'));
  EXPECT_EQ(gObjectText(t), std::string(63, 'a'));
  EXPECT_EQ(t[63], '\0');
}

TEST_F(ObjectListTest, MissingFileLoadsEmptyAndIsCreated) {
  EXPECT_TRUE(m_List.Load(m_Folder.Folder()));
  EXPECT_TRUE(m_List.m_Records.empty());
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(m_List.Save(m_Folder.Folder()));
  const std::string bytes = readAll(File());
  // 16 bytes of magic, three 32-bit numbers (the last two being record size and record count) and
  // 128 zero bytes: 16 + 12 + 128 = 156.
  ASSERT_EQ(bytes.size(), 156u);
  // The explicit length keeps the zeros; without it the string would end after the nine letters.
  EXPECT_EQ(bytes.substr(0, 16), std::string("HeatMeter\0\0\0\0\0\0\0", 16));
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  EXPECT_EQ(gGetLe32(p + 16), 0x00010001u);
  EXPECT_EQ(gGetLe32(p + 20), 621u);
  EXPECT_EQ(gGetLe32(p + 24), 0u);
  EXPECT_EQ(bytes.substr(28), std::string(128, '\0'));
  EXPECT_TRUE(m_Host.boxes.empty());
}

TEST_F(ObjectListTest, RoundTripIsByteForByte) {
  for (BYTE seed : {1, 2, 3, 4}) m_List.m_Records.push_back(distinctRecord(seed));
  ASSERT_TRUE(m_List.Save(m_Folder.Folder()));
  const std::string first = readAll(File());
  EXPECT_EQ(first.size(), 156u + 621u * 4);
  CObjectList again;
  ASSERT_TRUE(again.Load(m_Folder.Folder()));
  EXPECT_EQ(again.m_Records, m_List.m_Records);
  ASSERT_TRUE(again.Save(m_Folder.Folder()));
  EXPECT_EQ(readAll(File()), first);
}

// A port or IP protocol that the node dialog could not show loads as a new record has it. Saved
// back, the file is the one read in every byte but those of the fields that changed, so the
// Windows program reads it as before.
TEST_F(ObjectListTest, OutOfRangeFieldsLoadAsANewRecordHasThem) {
  struct {
    const char* name;
    DWORD protocol, port;
    DWORD wantProtocol, wantPort;
  } rows[] = {
      {"both within their ranges", 0, 65535, 0, 65535},
      {"port beyond 16 bits", 0, 80557, 0, 502},
      {"port of all ones", 1, 0xFFFFFFFFu, 1, 502},
      {"protocol code 7", 7, 15020, 1, 15020},
  };
  constexpr size_t kProtocolAt = kObjectsHeaderSize + ObjectOffset::kIpProtocol;
  constexpr size_t kPortEnd = kObjectsHeaderSize + ObjectOffset::kIpPort + 4;
  for (const auto& row : rows) {
    ObjectRecord r = distinctRecord(5);
    r.IpProtocol = row.protocol;
    r.IpPort = row.port;
    const std::string stored = gObjectsFileBytes({r});
    writeAll(File(), stored);
    ASSERT_TRUE(m_List.Load(m_Folder.Folder())) << row.name;
    ASSERT_EQ(m_List.m_Records.size(), 1u) << row.name;
    EXPECT_EQ(m_List.m_Records[0].IpProtocol, row.wantProtocol) << row.name;
    EXPECT_EQ(m_List.m_Records[0].IpPort, row.wantPort) << row.name;
    ASSERT_TRUE(m_List.Save(m_Folder.Folder())) << row.name;
    const std::string saved = readAll(File());
    ASSERT_EQ(saved.size(), stored.size()) << row.name;
    for (size_t i = 0; i < saved.size(); ++i) {
      if (i < kProtocolAt || i >= kPortEnd) {
        EXPECT_EQ(saved[i], stored[i]) << row.name << ", byte " << i;
      }
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(saved.data());
    EXPECT_EQ(gGetLe32(bytes + kProtocolAt), row.wantProtocol) << row.name;
    EXPECT_EQ(gGetLe32(bytes + kPortEnd - 4), row.wantPort) << row.name;
  }
}

// What the file holds decides, never what its header claims.
TEST_F(ObjectListTest, HostileFilesAreBoundedByTheirLength) {
  const std::string two = gObjectsFileBytes({distinctRecord(1), distinctRecord(2)});
  // Works on its own copy, so every row starts from the same two-record file. The count sits at
  // offset 24.
  auto withCount = [](std::string bytes, DWORD count) {
    gPutLe32(reinterpret_cast<BYTE*>(bytes.data()) + 24, count);
    return bytes;
  };
  std::string otherMagic = two;
  // As long as the nine letters it replaces, so nothing behind it shifts. The records still load,
  // since the magic does not decide.
  otherMagic.replace(0, 9, "Something");
  struct {
    const char* name;
    std::string bytes;
    size_t records;
  } rows[] = {
      {"empty", "", 0},
      {"header cut short", two.substr(0, 20), 0},
      {"count 3, two and a half records", withCount(two, 3) + std::string(300, 'z'), 2},
      {"count far beyond the file", withCount(two, 0x7FFFFFFF), 2},
      {"negative count", withCount(two, 0xFFFFFFFF), 0},
      {"count 0 with records", withCount(two, 0), 0},
      {"count 1 of two", withCount(two, 1), 1},
      {"bytes after the records", two + std::string(5000, 'q'), 2},
      {"another magic", otherMagic, 2},
  };
  // The result is the smaller of the count, read as signed, and the number of whole records
  // present. With a count of 3 and 300 stray bytes after two records, the third lacks 321 of its
  // 621 bytes and is dropped.
  for (const auto& row : rows) {
    writeAll(File(), row.bytes);
    // A leftover record shows that Load replaces the list; if it appended, each row would end up
    // with too many.
    m_List.m_Records.push_back(distinctRecord(9));
    EXPECT_TRUE(m_List.Load(m_Folder.Folder())) << row.name;
    ASSERT_EQ(m_List.m_Records.size(), row.records) << row.name;
    if (row.records > 0) {
      EXPECT_EQ(m_List.m_Records[0], distinctRecord(1)) << row.name;
    }
    EXPECT_EQ(gParseObjectsFile(row.bytes).size(), row.records) << row.name;
  }
}

TEST_F(ObjectListTest, MissingBaseFolderIsReported) {
  CScratchFolder bare;
  // Put in first to show that a failed Load empties the list too.
  m_List.m_Records.push_back(distinctRecord(1));
  EXPECT_FALSE(m_List.Load(bare.Folder()));
  EXPECT_TRUE(m_List.m_Records.empty());
  ASSERT_EQ(m_Host.boxes.size(), 1u);
  EXPECT_EQ(m_Host.boxes[0].caption, "Информация");
  EXPECT_EQ(m_Host.boxes[0].type, MB_OK | MB_ICONINFORMATION);
  EXPECT_FALSE(m_List.Save(bare.Folder()));
  EXPECT_EQ(m_Host.boxes.size(), 2u);
}

// A save that cannot complete leaves the list that was on disk.
TEST_F(ObjectListTest, FailedSaveKeepsTheOldFile) {
  m_List.m_Records = {distinctRecord(1)};
  ASSERT_TRUE(m_List.Save(m_Folder.Folder()));
  const std::string before = readAll(File());
  // The new file's place is taken by a folder, so it cannot be written.
  ASSERT_EQ(::mkdir((File() + ".new").c_str(), 0755), 0);
  // Differs from the saved list in both length and content, so even a partly overwritten file
  // would fail the byte comparison.
  m_List.m_Records = {distinctRecord(2), distinctRecord(3)};
  EXPECT_FALSE(m_List.Save(m_Folder.Folder()));
  EXPECT_EQ(readAll(File()), before);
  ASSERT_EQ(m_Host.boxes.size(), 1u);
  EXPECT_FALSE(m_Host.boxes[0].text.empty());
}

// scripts/run writes the simulator's node with a writer of its own; the program must read it as
// the node it describes.
TEST_F(ObjectListTest, TheTryItScriptsNodeLoads) {
  const std::string script = std::string(Q8_SOURCE_DIR) + "/scripts/run";
  // The command needs bash, because a plain sh may lack the <(...) form. sed passes on the lines
  // from the one starting with byte() to the next that starts with a closing brace, so
  // write_objects must be defined within that stretch; the rest of the script does not run.
  const std::string command = "bash -c 'source <(sed -n \"/^byte()/,/^}/p\" \"" + script +
                              "\"); port=15020; write_objects \"" + File() + "\"'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(m_List.Load(m_Folder.Folder()));
  ASSERT_EQ(m_List.m_Records.size(), 1u);
  ObjectRecord expected;  // zeros behind every text, as a new record has them
  expected.NetAddress = 1;
  expected.Reserved1 = 0x1700;
  expected.ConnectionType = ChannelKind::kIp;
  expected.Protocol = FrameProtocol::kModbusTcp;
  expected.Timeout = 3;
  expected.Retries = 5;
  expected.IpProtocol = 1;
  expected.ComPort = 1;
  expected.BaudRate = 19200;
  expected.ByteSize = 8;
  gSetObjectText(expected.Name, "meter-sim");
  gSetObjectText(expected.Address, "127.0.0.1:15020");
  gSetObjectText(expected.IpAddress, "127.0.0.1");
  expected.IpPort = 15020;
  EXPECT_EQ(m_List.m_Records[0], expected);
  // Comparing whole files also covers the header, which the record comparison above does not see.
  EXPECT_EQ(readAll(File()), gObjectsFileBytes({expected}));
}
