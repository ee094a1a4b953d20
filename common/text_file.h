#pragma once

// Files as the program sees them: whole text files (Windows-1251 on disk, UTF-8 in memory), raw
// bytes, and a file kept open for appending lines. Nothing here throws; failures come back as
// FALSE with the errno value or the system's text.

#include <string>
#include <string_view>

#include "common/types.h"

class CMessageBoxHost;

// The folder of the executable, set once at start; files beside the program are named from it.
extern std::string g_strAppFolder;

// A file open for writing. Writes go straight to the descriptor, so a line is on disk (for other
// readers and after a crash of the program) as soon as Write returns.
class CTextFile {
 public:
  CTextFile() = default;
  ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Creates the file or empties it.
  BOOL Create(const std::string& path);
  // Creates the file or keeps what it holds; writes go to its end.
  BOOL OpenForAppend(const std::string& path);
  BOOL Write(std::string_view bytes);
  // UTF-8 text, written as Windows-1251.
  BOOL WriteText(std::string_view utf8);
  BOOL Close();
  BOOL IsOpen() const { return m_Fd >= 0; }

 private:
  BOOL OpenWithFlags(const std::string& path, int flags);

  int m_Fd = -1;
};

// errorCode: the errno value of a failure.
BOOL gReadFileBytes(const std::string& path, std::string& bytes, int& errorCode);
BOOL gWriteFileBytes(const std::string& path, std::string_view bytes, int& errorCode);
// Copies src over dst, replacing what dst held.
BOOL gCopyFile(const std::string& src, const std::string& dst, int& errorCode);

// errText on failure: "<system text> (gReadTxtFile (1) - <path>)"; text is left as it was.
BOOL gReadTxtFile(const std::string& path, std::string& text, std::string& errText);
// errText on failure: "<system text> (gWriteTxtFile (1) - <path>)".
BOOL gWriteTxtFile(const std::string& path, const std::string& text, std::string& errText);
// As gReadTxtFile; a failure shows the system text in a box of parent.
BOOL gReadTxtFileWithMessage(const std::string& path, std::string& text, CMessageBoxHost* parent);
