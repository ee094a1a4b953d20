#include "common/log_file.h"

#include <algorithm>
#include <cerrno>

#include "common/encoding.h"
#include "common/str_format.h"
#include "common/system.h"

namespace {

constexpr const char* kHeaderWriteFailed = "ошибка при попытке записи 1";
constexpr const char* kLineWriteFailed = "ошибка при попытке записи 2";
constexpr const char* kRotationFailed = "ошибка при копировании";
constexpr const char* kCopyFailedTo = "ошибка при копировании в ";

BOOL isOpen(const CTextFile* file) { return file != nullptr && file->IsOpen(); }

void writeErrorLine(const std::string& text, CTextFile* errLog, CCritSection* errLock) {
  if (!isOpen(errLog)) return;
  CCritSectionGuard guard(errLock);
  // A failure to report a failure has nowhere left to go.
  static_cast<void>(errLog->WriteText(text));
}

}  // namespace

CLogFile::CLogFile() : m_HeaderTime(gGetLocalTime()) {}

CLogFile::~CLogFile() { Close(); }

BOOL CLogFile::Open(CTextFile* errLog, CCritSection* errLock) { return OpenFile(FALSE, errLog, errLock); }

BOOL CLogFile::OpenFile(BOOL append, CTextFile* errLog, CCritSection* errLock) {
  Close();
  const BOOL opened = append ? m_File.OpenForAppend(m_Path) : m_File.Create(m_Path);
  if (opened) {
    // A file created anew holds no line yet: the next write starts it with the header, under a
    // new stamp, and its rotation comes m_MaxLines lines later.
    if (!append) {
      m_bArchivePending = FALSE;
      m_LinesInLog = 0;
    }
    return TRUE;
  }
  // Saved at once, because the calls that build the message may change errno.
  const int code = errno;
  const LocalTime t = gGetLocalTime();
  writeErrorLine(gFormat("%s: %.2d.%.2d.%.2d %.2d:%.2d:%.2d: m_Path=%s, m_LinesInLog=%d error=%s (%s)\r\n",
                         m_Title.c_str(), t.day, t.month, t.year, t.hour, t.minute, t.second, m_Path.c_str(),
                         m_LinesInLog, gGetSystemErrorText(static_cast<DWORD>(code)).c_str(), "CLogFile::Open"),
                 errLog, errLock);
  return FALSE;
}

int CLogFile::Close() {
  m_File.Close();
  return 1;
}

BOOL CLogFile::Write(const std::string& header, const std::string& line, CTextFile* errLog, CCritSection* errLock) {
  CCritSectionGuard guard(m_Lock);
  HoldLine(line);
  return WriteHeld(header, errLog, errLock);
}

BOOL CLogFile::Add(const std::string& line, CTextFile* errLog, CCritSection* errLock) {
  CCritSectionGuard guard(m_Lock);
  HoldLine(line);
  if (m_Batches > 0) return TRUE;
  return WriteHeld("", errLog, errLock);
}

BOOL CLogFile::Flush(CTextFile* errLog, CCritSection* errLock) {
  CCritSectionGuard guard(m_Lock);
  return WriteHeld("", errLog, errLock);
}

void CLogFile::HoldLine(std::string_view utf8) {
  gAppendUtf8AsCp1251(m_Held, utf8);
  m_HeldEnds.push_back(m_Held.size());
}

// The held lines go out in as few writes as the rotation allows: all at once, or up to each line
// after which the file is due to be archived. A failure drops the lines not yet written, as it
// drops the one line of a single write.
BOOL CLogFile::WriteHeld(const std::string& header, CTextFile* errLog, CCritSection* errLock) {
  BOOL ok = TRUE;
  size_t written = 0;  // lines
  size_t from = 0;     // bytes
  while (written < m_HeldEnds.size()) {
    if (!m_File.IsOpen() && !OpenFile(m_bArchivePending, errLog, errLock)) {
      ok = FALSE;
      break;
    }
    if (m_LinesInLog == 0 && !header.empty()) {
      m_HeaderTime = gGetLocalTime();
      if (!m_File.WriteText(header)) {
        const int code = errno;
        WriteErrorCode(kHeaderWriteFailed, code, errLog, errLock);
        ok = FALSE;
        break;
      }
      m_LinesInLog = 1;
    }
    const size_t count = LinesUntilRotation(m_HeldEnds.size() - written);
    const size_t to = m_HeldEnds[written + count - 1];
    if (!m_File.Write(std::string_view(m_Held).substr(from, to - from))) {
      const int code = errno;
      WriteErrorCode(kLineWriteFailed, code, errLog, errLock);
      ok = FALSE;
      break;
    }
    m_LinesInLog += static_cast<int>(count);
    written += count;
    from = to;
    // A failed rotation keeps the file; the rest of the lines are appended to it.
    if (RotationDue() && !Rotate(errLog, errLock)) ok = FALSE;
  }
  m_Held.clear();
  m_HeldEnds.clear();
  return ok;
}

// Of held lines, how many go into the file before it is due to be archived.
size_t CLogFile::LinesUntilRotation(size_t held) const {
  if (!m_bRotate || m_ArchiveFolder.empty()) return held;
  const int dueAt = m_bArchivePending ? std::max(m_MaxLines, m_RetryAtLines) : m_MaxLines;
  const int untilDue = std::max(dueAt - m_LinesInLog, 1);
  return std::min(held, static_cast<size_t>(untilDue));
}

BOOL CLogFile::RotationDue() const {
  if (!m_bRotate || m_LinesInLog < m_MaxLines || m_ArchiveFolder.empty()) return FALSE;
  // After a failed archive the count already stands at m_MaxLines or more, so without the retry
  // mark every further line would start another rotation.
  return !m_bArchivePending || m_LinesInLog >= m_RetryAtLines;
}

BOOL CLogFile::Rotate(CTextFile* errLog, CCritSection* errLock) {
  // The descriptor is given up even when Close reports a failure, so the next Write has to reopen
  // the file either way.
  if (!m_File.Close()) {
    const int code = errno;
    WriteErrorCode(kRotationFailed, code, errLog, errLock);
    KeepForNextRotation();
    return FALSE;
  }
  const std::string name = ArchiveName();
  int code = 0;
  if (!gCopyFile(m_Path, name, code)) {
    WriteErrorCode(kCopyFailedTo + name, code, errLog, errLock);
    KeepForNextRotation();
    return FALSE;
  }
  m_bArchivePending = FALSE;
  m_LinesInLog = 0;
  return TRUE;
}

void CLogFile::KeepForNextRotation() {
  m_bArchivePending = TRUE;
  // With m_MaxLines 100, a failure at 100 lines puts the next try at 200; the minimum of 1 keeps
  // the mark ahead of the count when m_MaxLines is 0.
  m_RetryAtLines = m_LinesInLog + std::max(m_MaxLines, 1);
}

std::string CLogFile::ArchiveName() const {
  // The time is when the header was written, not when the file is rotated. Two digits are a
  // minimum, so day 5 becomes "05" while the year keeps all four.
  const LocalTime& t = m_HeaderTime;
  return gFormat("%s/%.2d_%.2d_%.2d %.2d_%.2d_%.2d.xls", m_ArchiveFolder.c_str(), t.day, t.month, t.year, t.hour,
                 t.minute, t.second);
}

void CLogFile::WriteError(const std::string& context, CTextFile* errLog, CCritSection* errLock) {
  const int code = errno;
  WriteErrorCode(context, code, errLog, errLock);
}

void CLogFile::WriteErrorCode(const std::string& context, int code, CTextFile* errLog, CCritSection* errLock) {
  if (!isOpen(errLog)) return;
  const LocalTime t = gGetLocalTime();
  writeErrorLine(gFormat("%s: %.2d:%.2d:%.2d: path=%s, (%s), error=%s\r\n", m_Title.c_str(), t.hour, t.minute, t.second,
                         m_Path.c_str(), context.c_str(), gGetSystemErrorText(static_cast<DWORD>(code)).c_str()),
                 errLog, errLock);
}

CLogBatch::CLogBatch(CLogFile& log, CTextFile* errLog, CCritSection* errLock)
    : m_Log(log), m_pErrLog(errLog), m_pErrLock(errLock) {
  CCritSectionGuard guard(m_Log.m_Lock);
  ++m_Log.m_Batches;
}

CLogBatch::~CLogBatch() {
  CCritSectionGuard guard(m_Log.m_Lock);
  --m_Log.m_Batches;
  m_Log.WriteHeld("", m_pErrLog, m_pErrLock);
}

void CLogBatch::Flush() const { m_Log.Flush(m_pErrLog, m_pErrLock); }
