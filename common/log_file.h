#pragma once

// An append-only text log, written line by line under its own lock. The first line of each file
// is the owner's header, stamped when written; with rotation on, after m_MaxLines lines the file is
// copied to the archive folder under that stamp and started afresh. A log never stops its owner:
// every failure is at most one line in the error log the owner passes in, and a FALSE result.

#include <string>

#include "common/crit_section.h"
#include "common/local_time.h"
#include "common/text_file.h"
#include "common/types.h"

class CLogFile {
 public:
  CLogFile();
  virtual ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // (Re)opens m_Path, emptying it.
  BOOL Open(CTextFile* errLog, CCritSection* errLock);
  int Close();
  // header and line are UTF-8 and carry their own CR LF; they are written as Windows-1251.
  BOOL Write(const std::string& header, const std::string& line, CTextFile* errLog, CCritSection* errLock);
  // One line into errLog (when it is open) with context and the system text of errno.
  void WriteError(const std::string& context, CTextFile* errLog, CCritSection* errLock);

  // Set by the owner.
  std::string m_Title;
  std::string m_Path;
  std::string m_ArchiveFolder;  // empty: no rotation
  int m_bRotate = 0;
  int m_MaxLines = 0;

  CTextFile m_File;
  int m_LinesInLog = 0;  // lines in the current file, the header included
  CCritSection m_Lock{0};
  LocalTime m_HeaderTime;

 private:
  BOOL OpenFile(BOOL append, CTextFile* errLog, CCritSection* errLock);
  BOOL RotationDue() const;
  BOOL Rotate(CTextFile* errLog, CCritSection* errLock);
  void KeepForNextRotation();
  std::string ArchiveName() const;
  void WriteErrorCode(const std::string& context, int code, CTextFile* errLog, CCritSection* errLock);

  // The last rotation could not archive the file: it is kept (reopened for appending, never
  // emptied) and the copy is tried again m_MaxLines lines later, so no line is lost and a missing
  // archive folder costs one error line per rotation, not one per line.
  BOOL m_bArchivePending = FALSE;
  int m_RetryAtLines = 0;
};
