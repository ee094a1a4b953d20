#include "pages/plain/archive_lists.h"

#include <cstdint>

#include "common/bytes.h"
#include "common/format.h"
#include "common/str_format.h"

namespace {

const BYTE* recordAt(const BYTE* records, int k) { return records + static_cast<size_t>(k) * kRecordStride; }

std::string clockLine(const char* name, const BYTE* bcd) { return gFormat("\t%s = ", name) + gClockText(bcd) + "\r\n"; }

std::string realLine(const char* name, double v) { return gFormat("\t%s = ", name) + gFixedOrExpText(v) + "\r\n"; }

// The hexadecimal dump of one value field; signed types narrower than 32 bits are widened with
// their sign, so a negative value shows eight digits.
std::string hexValue(const BYTE* f, BYTE type) {
  switch (static_cast<EventValueType>(type)) {
    case EventValueType::U8: return gFormat("%.2X", f[0]);
    case EventValueType::I8:
      return gFormat("%.2X", static_cast<unsigned>(static_cast<int>(static_cast<std::int8_t>(f[0]))));
    case EventValueType::U16: return gFormat("%.4X", gGetLe16(f));
    case EventValueType::I16:
      return gFormat("%.4X", static_cast<unsigned>(static_cast<int>(static_cast<std::int16_t>(gGetLe16(f)))));
    case EventValueType::U32:
    case EventValueType::I32: return gFormat("%.8X", gGetLe32(f));
    case EventValueType::U64:
    case EventValueType::I64: return gFormat("%.16llX", static_cast<unsigned long long>(gGetLe64(f)));
    default: return "";
  }
}

std::string eventValueLines(const EventRecord& r) {
  const BYTE type = r.m_ValueType;
  switch (static_cast<EventValueType>(type)) {
    case EventValueType::U8:
    case EventValueType::I8:
    case EventValueType::U16:
    case EventValueType::I16:
    case EventValueType::U32:
    case EventValueType::I32:
    case EventValueType::U64:
    case EventValueType::I64:
      return "\t_FEVS_OldVal = " + hexValue(r.m_OldValue, type) + "\r\n" +
             "\t_FEVS_NewVal = " + hexValue(r.m_NewValue, type) + "\r\n";
    case EventValueType::Float:
      return realLine("_FEVS_OldVal", gGetLeFloat(r.m_OldValue)) + realLine("_FEVS_NewVal", gGetLeFloat(r.m_NewValue));
    case EventValueType::Double:
      return realLine("_FEVS_OldVal", gGetLeDouble(r.m_OldValue)) +
             realLine("_FEVS_NewVal", gGetLeDouble(r.m_NewValue));
    case EventValueType::DateTime:
      return clockLine("_FEVS_OldVal", r.m_OldValue) + clockLine("_FEVS_NewVal", r.m_NewValue);
    default: return gFormat("\t_FEVS_OldVal неподдерживаемый тип данных (%d)\r\n", type);
  }
}

std::string dumpEventRecord(const EventRecord& r) {
  std::string t;
  t += gFormat("\t_FEVS_event = %d\r\n", r.m_Event);
  t += gFormat("\t_FEVS_iTime_Stamp = %d\r\n", static_cast<std::int32_t>(r.m_OperatingMinutes));
  t += gFormat("\t_FEVS_eTime_Stamp = %d\r\n", static_cast<std::int32_t>(r.m_UnixTime));
  t += clockLine("_Sys_RTC", r.m_Clock);
  t += gFormat("\t_FEVS_iID = %d\r\n", r.m_Register);
  t += gFormat("\t_FEVS_Key_UID = 0x%.2X%.2X%.2X%.2X\r\n", r.m_KeyUid[0], r.m_KeyUid[1], r.m_KeyUid[2], r.m_KeyUid[3]);
  t += gFormat("\t_Sys_Errors = %.8X\r\n", r.m_Errors);
  t += eventValueLines(r);
  return t;
}

std::string dumpValueRecord(const ValueRecord& r, WORD kind) {
  constexpr const char* kPlaceholder = "---\r\n";
  std::string t;
  t += gFormat("\t_Timer_lifelength = %d\r\n", static_cast<std::int32_t>(r.m_OperatingMinutes));
  t += clockLine("_Sys_RTC;", r.m_Clock);
  t += realLine("_ITG_FSum_Plus", r.m_IntegralPlus);
  t += realLine("_ITG_FSum_Minus", r.m_IntegralMinus);
  t += realLine("_Water_Charge", r.m_Flow);
  t += gFormat("\t_Sys_Errors = %.8X\r\n", r.m_Errors);
  if (gHasFlowExtremes(kind)) {
    t += gFormat("\t_Timer_Error = %u\r\n", r.m_ErrorMinutes);
    t += realLine("_Water_Charge_Min", r.m_FlowMin);
    t += realLine("_Water_Charge_Max", r.m_FlowMax);
  } else {
    t += std::string(kPlaceholder) + kPlaceholder + kPlaceholder;
  }
  t += kind == 5 ? realLine("_WaterResistance", r.m_WaterResistance) : std::string(kPlaceholder);
  return t;
}

bool blanksOld(BYTE code) { return code == 16 || code == 18 || code == 19; }
bool blanksNew(BYTE code) { return code == 16 || code == 19; }
bool blanksKey(BYTE code) { return code >= 16 && code <= 21; }

}  // namespace

std::vector<FileChoice> gFileChoices(const std::vector<FileInfo>& files, bool events, bool values) {
  std::vector<FileChoice> choices;
  for (size_t i = 0; i < files.size(); ++i) {
    const FileInfo& f = files[i];
    if (f.m_Readable != kFileReadable) continue;
    const int number = static_cast<int>(i) + 1;
    if (events && gIsEventFileKind(f.m_Kind))
      choices.push_back({static_cast<int>(i),
                         gFormat("%d - Файл событий (%d зап., по %d байт)", number, f.m_RecordCount, f.m_RecordSize)});
    else if (values && gIsValueFileKind(f.m_Kind))
      choices.push_back({static_cast<int>(i),
                         gFormat("%d - Файл архива (%d зап., по %d байт)", number, f.m_RecordCount, f.m_RecordSize)});
  }
  return choices;
}

int gCountEventFiles(const std::vector<FileInfo>& files) {
  int n = 0;
  for (const FileInfo& f : files)
    if (f.m_Readable == kFileReadable && gIsEventFileKind(f.m_Kind)) ++n;
  return n;
}

std::string gDumpEventRecords(const BYTE* records, int count) {
  std::string text;
  for (int k = 0; k < count; ++k)
    text += gFormat("Запись №%d\r\n", k + 1) + dumpEventRecord(EventRecord::FromBytes(recordAt(records, k)));
  return text;
}

std::string gDumpValueRecords(const BYTE* records, int count, WORD kind) {
  std::string text;
  for (int k = 0; k < count; ++k)
    text += gFormat("Запись №%d\r\n", k + 1) + dumpValueRecord(ValueRecord::FromBytes(recordAt(records, k)), kind);
  return text;
}

EventListRow gEventListRow(const EventRecord& r, int number, const CNamedValueTables& tables) {
  const EventValueTexts values = gEventValueTexts(r, tables);
  EventListRow row = {
      gFormat("%u", static_cast<unsigned>(number)),
      gClockText(r.m_Clock),
      gMinutesText(r.m_OperatingMinutes),
      gUnixTimeText(r.m_UnixTime),
      gEventName(r.m_Event, r.m_Register),
      values.oldText,
      values.newText,
      gFormat("0x%.2X%.2X%.2X%.2X", r.m_KeyUid[0], r.m_KeyUid[1], r.m_KeyUid[2], r.m_KeyUid[3]),
      gFormatErrorWord(r.m_Errors),
  };
  if (blanksOld(r.m_Event)) row[5].clear();
  if (blanksNew(r.m_Event)) row[6].clear();
  if (blanksKey(r.m_Event)) row[7].clear();
  return row;
}

ValueListRow gValueListRow(const ValueRecord& r, WORD kind, int number) {
  const bool extremes = gHasFlowExtremes(kind);
  return {
      gFormat("%u", static_cast<unsigned>(number)),
      gClockText(r.m_Clock),
      gMinutesText(r.m_OperatingMinutes),
      gRealText(r.m_IntegralPlus),
      gRealText(r.m_IntegralMinus),
      gFormatErrorWord(r.m_Errors),
      extremes ? gMinutesText(r.m_ErrorMinutes) : kNoValueText,
      extremes ? gFixedOrExpText(r.m_FlowMin) : kNoValueText,
      extremes ? gFixedOrExpText(r.m_FlowMax) : kNoValueText,
  };
}

std::vector<ValueListRow> gValueListRows(const BYTE* records, int count, WORD kind) {
  std::vector<ValueListRow> rows;
  for (int k = 0; k < count; ++k) {
    const BYTE* p = recordAt(records, k);
    if (!gIsRecordValid(p)) continue;
    rows.push_back(gValueListRow(ValueRecord::FromBytes(p), kind, static_cast<int>(rows.size()) + 1));
  }
  return rows;
}

int gFindEventFilterItem(const std::vector<EventFilterItem>& filter, int code, int reg) {
  for (size_t i = 0; i < filter.size(); ++i) {
    const EventFilterItem& item = filter[i];
    if (item.m_Code != code) continue;
    if (code == static_cast<int>(EventCode::ParamWrite) && item.m_Register != reg) continue;
    return static_cast<int>(i);
  }
  return -1;
}

std::vector<EventFilterItem> gBuildEventFilter(const std::vector<ArchiveRecord>& archive) {
  std::vector<EventFilterItem> filter;
  for (const ArchiveRecord& a : archive) {
    const int code = a.m_Record[EventRecordOffset::kEvent];
    const int reg = gGetLe16(a.m_Record + EventRecordOffset::kRegister);
    if (gFindEventFilterItem(filter, code, reg) < 0) filter.push_back({code, 1, reg, 0});
  }
  return filter;
}

std::vector<EventListRow> gEventListRows(const std::vector<ArchiveRecord>& archive,
                                         const std::vector<EventFilterItem>& filter, const CNamedValueTables& tables) {
  std::vector<EventListRow> rows;
  for (const ArchiveRecord& a : archive) {
    const EventRecord r = EventRecord::FromBytes(a.m_Record);
    const int item = gFindEventFilterItem(filter, r.m_Event, r.m_Register);
    if (item >= 0 && filter[static_cast<size_t>(item)].m_Enabled == 0) continue;
    if (!gIsRecordValid(a.m_Record)) continue;
    if (r.m_Event == static_cast<BYTE>(EventCode::None)) continue;
    rows.push_back(gEventListRow(r, static_cast<int>(rows.size()) + 1, tables));
  }
  return rows;
}

std::string gEventFilterItemText(const EventFilterItem& item) {
  return gEventName(static_cast<BYTE>(item.m_Code), static_cast<WORD>(item.m_Register));
}
