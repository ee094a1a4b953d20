#pragma once

// The tests' own small client of the simulators: it connects over loopback and gathers what
// arrives on a socket or a terminal until the caller has what it waits for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "common/types.h"

// Generous: a loaded machine under the sanitizers must never fail a test by being slow.
inline constexpr int kSimWaitMs = 10000;

// A socket of the type connected to 127.0.0.1:port, or -1.
inline int Connect(int type, WORD port) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads what arrives until `done` says the bytes are whole, the far end closes, or the limit
// passes.
template <typename Done>
std::vector<BYTE> Collect(int fd, Done done, bool socket = true) {
  std::vector<BYTE> got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSimWaitMs);
  while (!done(got) && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    BYTE buf[4096];
    ssize_t n = socket ? recv(fd, buf, sizeof buf, 0) : read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}
