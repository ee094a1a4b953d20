/*
 * Turns COM port numbers into device paths and words the message for a port that would not open.
 * One map serves the whole process, and each function that touches it takes the same lock. The
 * failure text gets its path through gComPortPath, so the lock is already released when the system
 * is asked about the device and its group.
 */
#include "link/com_port_map.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "common/str_format.h"
#include "link/link_report.h"
#include "common/system.h"

namespace {

constexpr const char* kTextOpenFailed = "Не удалось открыть СОМ%d (%s): %s";
constexpr const char* kTextJoinGroup =
    "Пользователь должен входить в группу \"%s\", которой принадлежит устройство.";

// The window thread fills the map while the worker may be opening a port.
std::mutex& mapLock() {
  // Built on first use, which C++ makes safe between threads.
  static std::mutex lock;
  return lock;
}

std::map<int, std::string>& portMap() {
  static std::map<int, std::string> map;
  return map;
}

// The name of the group that owns path, or its number when the system has no name for it.
std::string owningGroup(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::vector<char> buf(4096);
  group entry{};
  group* found = nullptr;
  // The found name lies inside buf, so it must be copied into the returned string before buf goes
  // away.
  if (getgrgid_r(st.st_gid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(st.st_gid);
}

}  // namespace

void gSetComPortPath(int n, const std::string& path) {
  std::lock_guard<std::mutex> guard(mapLock());
  // An empty path removes the entry, which brings back the default device for that port.
  if (path.empty())
    portMap().erase(n);
  else
    portMap()[n] = path;
}

void gClearComPortMap() {
  std::lock_guard<std::mutex> guard(mapLock());
  portMap().clear();
}

std::string gComPortPath(int n) {
  std::lock_guard<std::mutex> guard(mapLock());
  auto it = portMap().find(n);
  // Returned as a copy made under the lock; a reference could be left dangling by a later erase or
  // clear.
  if (it != portMap().end()) return it->second;
  return gFormat("/dev/ttyS%d", n - 1);
}

std::string gComPortOpenFailureText(int n, int code) {
  const std::string path = gComPortPath(n);
  std::string text = gFormat(kTextOpenFailed, n, path.c_str(), gGetSystemErrorText(code).c_str());
  if (code == EACCES || code == EPERM) {
    const std::string group = owningGroup(path);
    if (!group.empty()) {
      text += ' ';
      text += gFormat(kTextJoinGroup, group.c_str());
    }
  }
  return text;
}
