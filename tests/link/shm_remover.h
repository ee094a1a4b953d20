#pragma once

// Removes a shared-memory object of a test when the test ends, passed or failed, so no run leaves
// one behind in /dev/shm; one left by an earlier run that crashed goes when the next one starts.

#include <sys/mman.h>

#include <string>
#include <utility>

class CShmRemover {
 public:
  explicit CShmRemover(std::string name) : m_Name(std::move(name)) { shm_unlink(m_Name.c_str()); }
  ~CShmRemover() { shm_unlink(m_Name.c_str()); }
  CShmRemover(const CShmRemover&) = delete;
  CShmRemover& operator=(const CShmRemover&) = delete;

 private:
  std::string m_Name;
};
