// The meter's device files: the directory at connect, one whole file (process 7) and all event
// files into one sorted array (process 8).

#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/str_format.h"
#include "engine/cq8.h"
#include "link/frame_protocols.h"

namespace {

constexpr BYTE kExceptionIllegalAddress = 2;
constexpr WORD kDirectoryRegisters = 5;
constexpr WORD kRecordRegisters = 32;
constexpr size_t kRecordBytes = 64;
// A meter keeps a handful of files; one that answers every file number would otherwise keep the
// connect reading for ever.
constexpr int kMaxDirectoryFiles = 256;

constexpr const char* kTextReadingFile = "Чтение файла №%d";
constexpr const char* kTextFileMemory = "Выделение памяти под файл №%d, %d записей по %d байт";
constexpr const char* kTextReadingRecord = "Чтение записи %d";

// ReadArchives collects only files of these two kinds, and SortArchiveRecords later tells them
// apart to pick the sort order.
bool IsEventFile(WORD kind) { return kind == 1 || kind == 4; }

}  // namespace

// Writes 2 * registers bytes to dst, and only on success; after a failed read the caller's slot
// keeps its former content.
BOOL CQ8::ReadRecord(WORD file, WORD record, WORD registers, BYTE* dst) {
  // The answer is taken into a frame-sized area first: a record longer than asked for never
  // runs past the caller's slot.
  BYTE area[MAX_FRAME] = {};
  const CTransmitChanel& ch = m_TransmitChanel;
  if (!m_ModbusProtocol.ReadFileRecord(file, record, registers, area, ch.m_Attempts,
                                       ch.m_AnswerTimeout))
    return FALSE;
  // On a kMap channel the bytes are taken as they come; on other channels each register's two
  // bytes are swapped before the copy.
  if (ch.m_Kind != ChannelKind::kMap) gSwapRegisterBytes(area, 2 * registers);
  std::memcpy(dst, area, 2 * static_cast<size_t>(registers));
  return TRUE;
}

BOOL CQ8::ReadFileRecord(WORD file, WORD record, BYTE* dst) {
  const CLogBatch lines = BatchLog();
  AddLog(gFormat(kTextReadingRecord, record));
  return ReadRecord(file, record, kRecordRegisters, dst);
}

BOOL CQ8::ReadFileDirectory(DeviceData* dev) {
  // Exception 2 is the expected end of the directory, not a fault. The list outlives this method,
  // so ReadParamByName, ReadDeviceFile and ReadArchives clear it before their own reads.
  m_ModbusProtocol.m_QuietCodes.assign(1, kExceptionIllegalAddress);
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    dev->m_Files.clear();
  }
  for (int f = 1; f <= kMaxDirectoryFiles; ++f) {
    BYTE entry[2 * kDirectoryRegisters] = {};
    // Record 0 of a file is its directory entry. If files 1 to 3 answer and 4 is refused with
    // exception 2, three entries remain and the result is TRUE; another failure gives FALSE and
    // EstablishConnection drops the link.
    if (!ReadRecord(static_cast<WORD>(f), 0, kDirectoryRegisters, entry))
      return m_ModbusProtocol.m_LastCode == kExceptionIllegalAddress ? TRUE : FALSE;
    std::lock_guard<std::mutex> lock(m_DataLock);
    dev->m_Files.push_back(FileInfo::FromBytes(entry));
  }
  AddLog(gFormat("Каталог файлов прибора прочитан не полностью: более %d файлов", kMaxDirectoryFiles));
  return TRUE;
}

// Index counts from 0, while the meter's file number is index + 1. The result is left in
// m_pFileBuffer; a file not marked readable yields an empty buffer and TRUE.
BOOL CQ8::ReadDeviceFile(DeviceData* dev, int index) {
  FileInfo entry{};
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    if (index < 0 || static_cast<size_t>(index) >= dev->m_Files.size()) return FALSE;
    entry = dev->m_Files[static_cast<size_t>(index)];
    // Replaced, not freed: a page that holds the previous buffer keeps it until it lets it go.
    auto empty = std::make_shared<DeviceFileBuffer>();
    empty->index = index;
    m_pFileBuffer = empty;
  }
  AddLog(gFormat(kTextReadingFile, index + 1) + "...");
  m_ModbusProtocol.m_QuietCodes.clear();
  if (entry.m_Readable != kFileReadable) return TRUE;
  AddLog(gFormat(kTextFileMemory, index + 1, entry.m_RecordCount, entry.m_RecordSize));
  auto buffer = std::make_shared<DeviceFileBuffer>();
  buffer->index = index;
  try {
    // Slots are 64 bytes whatever m_RecordSize says, as ReadFileRecord always copies 32 registers.
    // Ten records take 640 bytes, and record 3 starts at byte 128.
    buffer->bytes.assign(kRecordBytes * entry.m_RecordCount, 0);
  } catch (const std::bad_alloc&) {
    ShowMessage("Не удалось выделить память под файл!", kCaptionInfo, MB_ICONINFORMATION);
    return FALSE;
  }
  AddLog("Память под файл выделена!");
  BOOL r = TRUE;
  for (WORD j = 1; j <= entry.m_RecordCount; ++j) {
    if (!ReadFileRecord(static_cast<WORD>(index + 1), j, buffer->bytes.data() + kRecordBytes * (j - 1))) {
      r = FALSE;
      break;
    }
  }
  // Published only after the loop, so no reader sees a buffer still being filled. After a failed
  // record the buffer is published too, with zeros from that record on, and FALSE is returned.
  std::lock_guard<std::mutex> lock(m_DataLock);
  m_pFileBuffer = buffer;
  return r;
}

BOOL CQ8::ReadArchives(DeviceData* dev) {
  std::vector<FileInfo> files;
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    m_Archive.clear();
    // Working on a copy lets the slow reads below run without holding m_DataLock.
    files = dev->m_Files;
  }
  int filesRead = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const FileInfo& entry = files[i];
    if (!IsEventFile(entry.m_Kind)) continue;
    AddLog(gFormat(kTextReadingFile, static_cast<int>(i) + 1) + "...");
    m_ModbusProtocol.m_QuietCodes.clear();
    if (entry.m_Readable != kFileReadable) continue;
    AddLog(gFormat(kTextFileMemory, static_cast<int>(i) + 1, entry.m_RecordCount,
                   entry.m_RecordSize));
    for (WORD j = 1; j <= entry.m_RecordCount; ++j) {
      ArchiveRecord rec{};
      // A failure ends the whole process; records already gathered stay in m_Archive, unsorted.
      if (!ReadFileRecord(static_cast<WORD>(i + 1), j, rec.m_Record)) return FALSE;
      rec.m_FileIndex = static_cast<DWORD>(i);
      rec.m_FileKind = entry.m_Kind;
      std::lock_guard<std::mutex> lock(m_DataLock);
      m_Archive.push_back(rec);
    }
    ++filesRead;
  }
  // A readable event file with no records still counts as read, so FALSE here means that no such
  // file was found.
  if (filesRead == 0) return FALSE;
  SortArchiveRecords();
  return TRUE;
}

namespace {

// Event files order by their sequence fields; value archives by the record time at 50..53.
bool ArchiveBefore(const ArchiveRecord& a, const ArchiveRecord& b, bool eventOrder) {
  if (!eventOrder) return gGetLe32(a.m_Record + 50) < gGetLe32(b.m_Record + 50);
  DWORD a9 = gGetLe32(a.m_Record + 9), b9 = gGetLe32(b.m_Record + 9);
  if (a9 != b9) return a9 < b9;
  // Compared as signed: 0xFFFFFFFF counts as -1 and sorts before 0.
  auto a4 = static_cast<int32_t>(gGetLe32(a.m_Record + 4));
  auto b4 = static_cast<int32_t>(gGetLe32(b.m_Record + 4));
  if (a4 != b4) return a4 < b4;
  return gGetLe32(a.m_Record) < gGetLe32(b.m_Record);
}

}  // namespace

void CQ8::SortArchiveRecords() {
  // The mutex is not recursive, so the caller must not hold m_DataLock here.
  std::lock_guard<std::mutex> lock(m_DataLock);
  if (m_Archive.size() < 2) return;
  // The first record's kind sets one order for the whole array.
  const bool eventOrder = m_Archive.front().m_FileKind == 1;
  for (size_t i = 0; i < m_Archive.size(); ++i)
    for (size_t j = i + 1; j < m_Archive.size(); ++j)
      if (ArchiveBefore(m_Archive[j], m_Archive[i], eventOrder)) std::swap(m_Archive[i], m_Archive[j]);
}
