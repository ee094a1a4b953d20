/*
 * Times a bare Modbus master fetching file records over TCP or a serial device, with one request
 * outstanding at a time. Both transports wrap the same request body and share the send and receive
 * loops, each passing in its own rule for when an answer is complete. The clock runs from after
 * the line is opened until before it is closed, and the first failed exchange ends the run with
 * -1.
 */
#include "bench/minimal_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "common/bytes.h"
#include "common/checksums.h"

namespace {

constexpr BYTE kUnit = 1;
constexpr WORD kFile = 1;
constexpr WORD kRecordRegisters = 32;
constexpr int kWaitMs = 5000;

using Clock = std::chrono::steady_clock;

// Function 0x14 with one sub-request of reference type 6, without address or checksum.
std::vector<BYTE> filePdu(WORD record) {
  // The 0x07 counts the sub-request bytes after it: one for the type and two each for file, record
  // and register count.
  std::vector<BYTE> pdu = {0x14, 0x07, 0x06, 0, 0, 0, 0, 0, 0};
  gPutBe16(pdu.data() + 3, kFile);
  gPutBe16(pdu.data() + 5, record);
  gPutBe16(pdu.data() + 7, kRecordRegisters);
  return pdu;
}

bool writeAll(int fd, const std::vector<BYTE>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // write may accept only part of the buffer, so each pass continues from what has been sent.
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until `whole` says the bytes hold the answer; false on a failure or a silent line.
template <typename Whole>
bool readAnswer(int fd, std::vector<BYTE>* got, Whole whole) {
  got->clear();
  // whole is first called on an empty buffer, so it must check the size before indexing. The wait
  // restarts with each chunk: kWaitMs limits a silence, not the whole answer.
  while (!whole(*got)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    BYTE buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got->insert(got->end(), buf, buf + n);
  }
  return true;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

double gMinimalTcpFileSeconds(WORD port, int records) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Sends each small request at once instead of letting Nagle's algorithm hold it back.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    close(fd);
    return -1;
  }
  std::vector<BYTE> got;
  bool ok = true;
  const auto start = Clock::now();
  for (int r = 1; ok && r <= records; ++r) {
    const std::vector<BYTE> pdu = filePdu(static_cast<WORD>(r));
    std::vector<BYTE> adu(7);
    gPutBe16(adu.data(), static_cast<WORD>(r));
    // The MBAP length counts the unit byte and the PDU, here 1 + 9 = 10; bytes 2 and 3 stay zero
    // as the protocol identifier.
    gPutBe16(adu.data() + 4, static_cast<WORD>(pdu.size() + 1));
    adu[6] = kUnit;
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    ok = writeAll(fd, adu) && readAnswer(fd, &got, [](const std::vector<BYTE>& b) {
           return b.size() >= 6 && b.size() >= 6u + gGetBe16(b.data() + 4);
         }) && got.size() > 7 && got[7] == 0x14;
  }
  const double seconds = secondsSince(start);
  close(fd);
  return ok ? seconds : -1;
}

double gMinimalRtuFileSeconds(const std::string& path, int records) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  tcgetattr(fd, &tio);
  // Without raw mode the terminal layer could echo or translate binary bytes.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  // Drops stale bytes that would otherwise be read as the start of the first answer.
  tcflush(fd, TCIOFLUSH);
  std::vector<BYTE> got;
  bool ok = true;
  const auto start = Clock::now();
  for (int r = 1; ok && r <= records; ++r) {
    std::vector<BYTE> adu = {kUnit};
    const std::vector<BYTE> pdu = filePdu(static_cast<WORD>(r));
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    // The CRC covers address and PDU and goes out low byte first, which is why the answer's is
    // read with gGetLe16.
    const WORD crc = gCrc16Modbus(adu.data(), static_cast<WORD>(adu.size()));
    adu.push_back(static_cast<BYTE>(crc));
    adu.push_back(static_cast<BYTE>(crc >> 8));
    ok = writeAll(fd, adu) && readAnswer(fd, &got, [](const std::vector<BYTE>& b) {
           // The 5 is address, function, length byte and two CRC bytes; a length byte of 66 makes
           // the answer 71 bytes.
           return b.size() >= 3 && b.size() >= 5u + b[2];
         }) && got[1] == 0x14 && gCrc16Modbus(got.data(), static_cast<WORD>(got.size() - 2)) == gGetLe16(got.data() + got.size() - 2);
  }
  const double seconds = secondsSince(start);
  close(fd);
  return ok ? seconds : -1;
}
