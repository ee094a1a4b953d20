#pragma once

// An append-only text log, written line by line under its own lock. The first line of each file
// is the owner's header, stamped when written; with rotation on, after m_MaxLines lines the file is
// copied to the archive folder under that stamp and started afresh. A log never stops its owner:
// every failure is at most one line in the error log the owner passes in, and a FALSE result.
// Lines that come together (those of one exchange with a meter) can be held by a CLogBatch and
// written in one write when it ends, in the order they were given.

#include <string>
#include <string_view>
#include <vector>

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
  // header and line are UTF-8 and carry their own CR LF; they are written as Windows-1251, after
  // the lines the log holds and in the same write.
  BOOL Write(const std::string& header, const std::string& line, CTextFile* errLog, CCritSection* errLock);
  // A line of a log without a header: held while a CLogBatch of this log lives, else written as
  // by Write.
  BOOL Add(const std::string& line, CTextFile* errLog, CCritSection* errLock);
  // Writes the lines held, now; TRUE when there were none.
  BOOL Flush(CTextFile* errLog, CCritSection* errLock);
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
  friend class CLogBatch;

  // Under m_Lock.
  void HoldLine(std::string_view utf8);
  BOOL WriteHeld(const std::string& header, CTextFile* errLog, CCritSection* errLock);
  size_t LinesUntilRotation(size_t held) const;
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

  // Lines given and not yet written, as Windows-1251, and the end of each in m_Held.
  std::string m_Held;
  std::vector<size_t> m_HeldEnds;
  int m_Batches = 0;  // CLogBatch objects alive
};

// While it lives, the lines its log is given by Add are held; when it ends they are written, in
// one write unless a rotation falls among them. Batches nest, and the end of each one writes what
// is held, so the lines of an exchange reach the file when the exchange ends, together with the
// line that led to it. A line given by Write, or from another thread, goes in order among them.
class CLogBatch {
 public:
  CLogBatch(CLogFile& log, CTextFile* errLog, CCritSection* errLock);
  ~CLogBatch();
  CLogBatch(const CLogBatch&) = delete;
  CLogBatch& operator=(const CLogBatch&) = delete;

  // Writes what is held so far; the batch goes on holding.
  void Flush() const;

 private:
  CLogFile& m_Log;
  CTextFile* m_pErrLog;
  CCritSection* m_pErrLock;
};
