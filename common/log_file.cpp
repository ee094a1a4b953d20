/*
 * Appends lines to a log, opening the file when needed and rotating it once enough lines have
 * gathered. Write does this under m_Lock: it reopens a closed file, puts the header first while
 * m_LinesInLog is 0, and hands over to Rotate when due. A successful rotation leaves the file
 * closed and the count at 0, so the next Write creates it anew; a failed one sets
 * m_bArchivePending, which makes that Write append instead. Error lines go out while m_Lock is
 * held, so errLock must be a different lock.
 */
#include "common/log_file.h"

#include <algorithm>
#include <cerrno>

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
  if (!m_File.IsOpen() && !OpenFile(m_bArchivePending, errLog, errLock)) return FALSE;
  if (m_LinesInLog == 0 && !header.empty()) {
    m_HeaderTime = gGetLocalTime();
    if (!m_File.WriteText(header)) {
      const int code = errno;
      WriteErrorCode(kHeaderWriteFailed, code, errLog, errLock);
      return FALSE;
    }
    // Counted before the line is written, so if that write fails the next call does not repeat the
    // header.
    m_LinesInLog = 1;
  }
  if (!m_File.WriteText(line)) {
    const int code = errno;
    WriteErrorCode(kLineWriteFailed, code, errLog, errLock);
    return FALSE;
  }
  ++m_LinesInLog;
  if (RotationDue()) return Rotate(errLog, errLock);
  return TRUE;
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
