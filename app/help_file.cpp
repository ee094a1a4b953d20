#include "app/help_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "common/message_box_host.h"
#include "common/system.h"
#include "common/text_file.h"

// The help file is compiled into the static library, whose resource table registers on first use
// (the macro must stand outside any namespace).
static void initHelpResource() {
  static const bool once = [] {
    Q_INIT_RESOURCE(help);
    return true;
  }();
  (void)once;
}

namespace {

void reportErrno(int code, CMessageBoxHost* parent) { gShowSystemError(static_cast<DWORD>(code), FALSE, parent); }

// One write may take part of the data: if 4096 of 10000 bytes go out, the next call starts at 4096
// with 5904 left.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

BOOL gFindResource(int id, const std::string& type, std::string& bytes) {
  initHelpResource();
  if (id != kHelpFileId || type != kHelpFileType) return FALSE;
  QFile file(QStringLiteral(":/help/") + QString::fromUtf8(kHelpFileName));
  if (!file.open(QIODevice::ReadOnly)) return FALSE;
  const QByteArray data = file.readAll();
  bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return TRUE;
}

BOOL gExtractResourceToFile(int id, const std::string& type, const std::string& path, CMessageBoxHost* parent) {
  std::string bytes;
  if (!gFindResource(id, type, bytes)) {
    reportErrno(ENOENT, parent);
    return FALSE;
  }
  const std::string temp = path + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    reportErrno(errno, parent);
    return FALSE;
  }
  bool ok = writeAll(fd, bytes);
  // The code is saved at once, because the close and unlink calls below can change errno.
  int code = ok ? 0 : (errno != 0 ? errno : EIO);
  // The data must reach the disk before the rename gives it the final name.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    code = errno;
  }
  // The descriptor is closed even after a failure, but an earlier error code is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    reportErrno(code, parent);
    return FALSE;
  }
  return TRUE;
}

std::string gHelpFilePath() { return g_strAppFolder + "/" + kHelpFileName; }

int gHelpFileOpenError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st = {};
  int code = ::fstat(fd, &st) != 0 ? errno : 0;
  // A folder opens for reading too, but no viewer can show it.
  if (code == 0 && S_ISDIR(st.st_mode)) code = EISDIR;
  ::close(fd);
  return code;
}
