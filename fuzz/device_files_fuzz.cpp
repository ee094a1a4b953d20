// The meter's device files as the engine hands them to the pages: directory entries, then each
// file's 64-byte records (a file's buffer always holds its entry's record count). Whatever the
// meter stored, the pages' file lists, dumps, event and value lists and the event filter hold
// together: the sort orders without losing a record, the lists take only valid records.
// Input: number of entries, the 10-byte entries, then record bytes for the files in turn.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/device_data.h"
#include "fuzz/fuzz_check.h"
#include "pages/plain/archive_lists.h"
#include "pages/plain/archive_records.h"
#include "pages/plain/named_values.h"

namespace {

// The records one file of the fuzzed meter holds at most, so that a run stays quick.
constexpr WORD kMaxRecords = 48;
constexpr int kMaxFiles = 6;

struct Reader {
  const unsigned char* data;
  size_t size;
  size_t pos = 0;
  // Bytes as the meter had them; what it lacks reads as the zeros of a fresh buffer.
  void Take(BYTE* dst, size_t n) {
    if (n == 0) return;
    const size_t have = std::min(n, size - pos);
    std::memcpy(dst, data + pos, have);
    std::memset(dst + have, 0, n - have);
    pos += have;
  }
};

void CheckSort(const std::vector<BYTE>& file, int count) {
  std::vector<BYTE> sorted = file;
  gSortRecords(sorted.data(), count);
  std::vector<std::vector<BYTE>> before, after;
  for (int i = 0; i < count; ++i) {
    before.emplace_back(file.begin() + i * kRecordStride, file.begin() + (i + 1) * kRecordStride);
    after.emplace_back(sorted.begin() + i * kRecordStride, sorted.begin() + (i + 1) * kRecordStride);
    if (i > 0)
      Q8_FUZZ_CHECK(gRecordSortKey(sorted.data() + (i - 1) * kRecordStride) <=
                        gRecordSortKey(sorted.data() + i * kRecordStride),
                    "records not in ascending order of their keys");
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  Q8_FUZZ_CHECK(before == after, "the sort lost or changed a record");
}

int CountValid(const std::vector<BYTE>& file, int count) {
  int valid = 0;
  for (int i = 0; i < count; ++i) valid += gIsRecordValid(file.data() + i * kRecordStride) ? 1 : 0;
  return valid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  Reader in{data + 1, size - 1};
  const CNamedValueTables& tables = gNamedValueTables();
  std::vector<FileInfo> files(1 + data[0] % kMaxFiles);
  for (FileInfo& f : files) {
    BYTE entry[FileInfo::kSize];
    in.Take(entry, sizeof entry);
    f = FileInfo::FromBytes(entry);
    f.m_RecordCount = std::min(f.m_RecordCount, kMaxRecords);
  }
  std::vector<ArchiveRecord> archive;
  int validEvents = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const FileInfo& f = files[i];
    const int count = f.m_RecordCount;
    std::vector<BYTE> file(static_cast<size_t>(count) * kRecordStride);
    in.Take(file.data(), file.size());
    CheckSort(file, count);
    if (gIsEventFileKind(f.m_Kind)) {
      gDumpEventRecords(file.data(), count);
      for (int j = 0; j < count; ++j) {
        ArchiveRecord r;
        std::memcpy(r.m_Record, file.data() + j * kRecordStride, kRecordStride);
        r.m_FileIndex = static_cast<DWORD>(i);
        r.m_FileKind = f.m_Kind;
        archive.push_back(r);
        validEvents += gIsRecordValid(r.m_Record) ? 1 : 0;
      }
    } else {
      gDumpValueRecords(file.data(), count, f.m_Kind);
      const std::vector<ValueListRow> rows = gValueListRows(file.data(), count, f.m_Kind);
      Q8_FUZZ_CHECK(rows.size() == static_cast<size_t>(CountValid(file, count)), "value list holds other than the valid records");
    }
  }
  for (const FileChoice& c : gFileChoices(files, true, true)) {
    Q8_FUZZ_CHECK(c.index >= 0 && static_cast<size_t>(c.index) < files.size(), "file list names no entry");
    const FileInfo& f = files[static_cast<size_t>(c.index)];
    Q8_FUZZ_CHECK(f.m_Readable == kFileReadable && (gIsEventFileKind(f.m_Kind) || gIsValueFileKind(f.m_Kind)),
                  "file list offers a file that cannot be shown");
  }
  const std::vector<EventFilterItem> filter = gBuildEventFilter(archive);
  for (const EventFilterItem& item : filter) gEventFilterItemText(item);
  const std::vector<EventListRow> rows = gEventListRows(archive, filter, tables);
  Q8_FUZZ_CHECK(rows.size() <= static_cast<size_t>(validEvents), "event list holds an invalid record");
  return 0;
}
