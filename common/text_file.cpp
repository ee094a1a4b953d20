/*
 * Moves bytes between files and strings, converting text between UTF-8 and Windows-1251 on the
 * way. CTextFile owns one descriptor for a file written piece by piece and leaves the reason of a
 * failure in errno, which callers must read before another call changes it. The free functions
 * handle whole files, close what they open, and give the reason as an error code, a message text
 * or a message box. Writing goes through writeAll and reading through readAll.
 */
#include "common/text_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "common/encoding.h"
#include "common/str_format.h"
#include "common/system.h"

std::string g_strAppFolder;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

// Keeps errno of the first failure: a close after a failed write must not replace the reason.
int closeKeepingErrno(int fd) {
  const int saved = errno;
  const int rc = close(fd);
  errno = saved;
  return rc;
}

BOOL writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FALSE;
    }
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the loop carries on with the
    // remaining 5904.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return TRUE;
}

BOOL readAll(int fd, std::string& bytes) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FALSE;
    }
    // Only a read of 0 bytes marks the end of the file; a short read is simply appended.
    if (n == 0) return TRUE;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

int openForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
}

BOOL readCp1251File(const std::string& path, std::string& text, int& errorCode) {
  std::string bytes;
  if (!gReadFileBytes(path, bytes, errorCode)) return FALSE;
  text = gCp1251ToUtf8(bytes);
  return TRUE;
}

}  // namespace

CTextFile::~CTextFile() { Close(); }

BOOL CTextFile::OpenWithFlags(const std::string& path, int flags) {
  // A file still open is closed first, since overwriting m_Fd would leak its descriptor.
  Close();
  m_Fd = open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
  return IsOpen();
}

BOOL CTextFile::Create(const std::string& path) { return OpenWithFlags(path, O_TRUNC); }

BOOL CTextFile::OpenForAppend(const std::string& path) { return OpenWithFlags(path, O_APPEND); }

BOOL CTextFile::Write(std::string_view bytes) {
  if (!IsOpen()) {
    // No system call has run here, so errno is set by hand for callers that report it.
    errno = EBADF;
    return FALSE;
  }
  return writeAll(m_Fd, bytes);
}

BOOL CTextFile::WriteText(std::string_view utf8) { return Write(gUtf8ToCp1251(utf8)); }

BOOL CTextFile::Close() {
  if (!IsOpen()) return TRUE;
  const int rc = close(m_Fd);
  // Cleared even if close failed: Linux has released the number by then, and a second close could
  // hit a file opened since.
  m_Fd = -1;
  return rc == 0 ? TRUE : FALSE;
}

BOOL gReadFileBytes(const std::string& path, std::string& bytes, int& errorCode) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    errorCode = errno;
    return FALSE;
  }
  std::string content;
  const BOOL ok = readAll(fd, content);
  if (!ok) errorCode = errno;
  closeKeepingErrno(fd);
  // Assigned only after a complete read, so a failure part way leaves the caller's content as it
  // was.
  if (ok) bytes = std::move(content);
  return ok;
}

BOOL gWriteFileBytes(const std::string& path, std::string_view bytes, int& errorCode) {
  const int fd = openForWriting(path);
  if (fd < 0) {
    errorCode = errno;
    return FALSE;
  }
  if (!writeAll(fd, bytes)) {
    errorCode = errno;
    closeKeepingErrno(fd);
    return FALSE;
  }
  // A full disk can surface only at close on some file systems.
  if (close(fd) != 0) {
    errorCode = errno;
    return FALSE;
  }
  return TRUE;
}

BOOL gCopyFile(const std::string& src, const std::string& dst, int& errorCode) {
  std::string bytes;
  // The source is read whole before dst is opened, so an unreadable source does not empty an
  // existing dst. The bytes pass unconverted, which keeps the copy identical whatever its
  // encoding.
  if (!gReadFileBytes(src, bytes, errorCode)) return FALSE;
  return gWriteFileBytes(dst, bytes, errorCode);
}

BOOL gReadTxtFile(const std::string& path, std::string& text, std::string& errText) {
  int code = 0;
  if (readCp1251File(path, text, code)) return TRUE;
  errText = gFormat("%s (gReadTxtFile (1) - %s)", gGetSystemErrorText(static_cast<DWORD>(code)).c_str(), path.c_str());
  return FALSE;
}

BOOL gWriteTxtFile(const std::string& path, const std::string& text, std::string& errText) {
  int code = 0;
  if (!gWriteFileBytes(path, gUtf8ToCp1251(text), code)) {
    errText =
        gFormat("%s (gWriteTxtFile (1) - %s)", gGetSystemErrorText(static_cast<DWORD>(code)).c_str(), path.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL gReadTxtFileWithMessage(const std::string& path, std::string& text, CMessageBoxHost* parent) {
  int code = 0;
  if (readCp1251File(path, text, code)) return TRUE;
  gShowSystemError(static_cast<DWORD>(code), FALSE, parent);
  return FALSE;
}
