#include "link/com_port_map.h"

#include <map>
#include <mutex>

#include "common/str_format.h"

namespace {

// The window thread fills the map while the worker may be opening a port.
std::mutex& mapLock() {
  static std::mutex lock;
  return lock;
}

std::map<int, std::string>& portMap() {
  static std::map<int, std::string> map;
  return map;
}

}  // namespace

void gSetComPortPath(int n, const std::string& path) {
  std::lock_guard<std::mutex> guard(mapLock());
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
  if (it != portMap().end()) return it->second;
  return gFormat("/dev/ttyS%d", n - 1);
}
