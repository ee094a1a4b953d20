#pragma once

// What the archive pages show, as plain text and rows: the items of their file lists, the
// field-by-field dump of a file, the rows of the event and value lists and the event filter.

#include <array>
#include <string>
#include <vector>

#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/archive_records.h"
#include "pages/plain/named_values.h"

// One item of a page's file list: the directory entry it stands for and its text.
struct FileChoice {
  int index = 0;  // 0-based directory index
  std::string text;
};
// The readable files of the directory, in directory order, of event kinds, value kinds or both.
std::vector<FileChoice> gFileChoices(const std::vector<FileInfo>& files, bool events, bool values);
// Readable event files: the archive button needs at least one.
int gCountEventFiles(const std::vector<FileInfo>& files);

// The dump of count records at the 64-byte stride, every record whatever its CRC.
std::string gDumpEventRecords(const BYTE* records, int count);
std::string gDumpValueRecords(const BYTE* records, int count, WORD kind);

inline constexpr int kEventListColumnCount = 9;
inline constexpr int kValueListColumnCount = 9;
using EventListRow = std::array<std::string, kEventListColumnCount>;
using ValueListRow = std::array<std::string, kValueListColumnCount>;

// number: the row's number as shown, from 1.
EventListRow gEventListRow(const EventRecord& record, int number, const CNamedValueTables& tables);
ValueListRow gValueListRow(const ValueRecord& record, WORD kind, int number);
// The valid records of a file in buffer order, numbered from 1 without gaps.
std::vector<ValueListRow> gValueListRows(const BYTE* records, int count, WORD kind);

// One kind of event, or one written parameter for code 2, that the user may hide.
struct EventFilterItem {
  int m_Code = 0;
  int m_Enabled = 1;   // 1 shown, 0 hidden
  int m_Register = 0;  // compared for code 2 only
  int m_Reserved = 0;
};
// Index of the item of this event; -1 when none.
int gFindEventFilterItem(const std::vector<EventFilterItem>& filter, int code, int reg);
// One item per code, and per register for code 2, in order of first appearance, all shown. The
// records' CRCs are not looked at: a damaged record's event is still offered.
std::vector<EventFilterItem> gBuildEventFilter(const std::vector<ArchiveRecord>& archive);
// The rows of the event list: hidden events, invalid records and code 0 left out.
std::vector<EventListRow> gEventListRows(const std::vector<ArchiveRecord>& archive,
                                         const std::vector<EventFilterItem>& filter, const CNamedValueTables& tables);
// The text of a filter box: the written parameter for code 2, else the event's name.
std::string gEventFilterItemText(const EventFilterItem& item);
