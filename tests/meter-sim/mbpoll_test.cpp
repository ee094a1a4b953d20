// The simulator against a Modbus client we did not write: Debian's mbpoll.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/str_format.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

bool HaveMbpoll() { return std::system("command -v mbpoll >/dev/null 2>&1") == 0; }

// Runs mbpoll once, bounded by a generous time-out, and returns what it printed.
std::string RunMbpoll(const std::string& args, int* status) {
  std::string cmd = "timeout 60 mbpoll -1 -o 5 " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  *status = pclose(p);
  return out;
}

struct Channel {
  const char* name;
  bool serial;
};

class MbpollTest : public ::testing::TestWithParam<Channel> {
 protected:
  void SetUp() override {
    if (!HaveMbpoll()) GTEST_SKIP() << "mbpoll is not on PATH";
    m_Sim.SetReadingsFrozen(true);
    ASSERT_TRUE(GetParam().serial ? m_Sim.StartSerial() : m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
  }

  // mbpoll's own addressing: -0 makes the first reference register 0.
  std::string Target() const {
    if (GetParam().serial) return "-m rtu -b 9600 -P none " + m_Sim.DevicePath();
    return gFormat("-m tcp -p %u 127.0.0.1", m_Sim.Port());
  }

  CMeterSim m_Sim;
};

TEST_P(MbpollTest, ReadsTheDeviceTypeFromRegisterZero) {
  int status = 0;
  std::string out = RunMbpoll("-a 1 -0 -r 0 -c 1 -t 3:hex " + Target(), &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[0]: \t0x1701"), std::string::npos) << out;
}

TEST_P(MbpollTest, ReadsABlockOfHoldingRegisters) {
  m_Sim.SetRegisters(540, {50, 1, 2, 3, 10});
  int status = 0;
  std::string out = RunMbpoll("-a 1 -0 -r 540 -c 5 -t 4 " + Target(), &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* line : {"[540]: \t50", "[541]: \t1", "[542]: \t2", "[543]: \t3", "[544]: \t10"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  auto log = m_Sim.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().function, 3);
  EXPECT_EQ(log.back().start, 540);
  EXPECT_EQ(log.back().quantity, 5);
}

TEST_P(MbpollTest, WritesThroughTheAccessCheck) {
  // "Сет.адрес" (register 440) needs the password level: refused first, accepted once granted.
  // Two values, so that mbpoll writes with function 0x10, the only write the meter knows.
  int status = 0;
  std::string out = RunMbpoll("-a 1 -0 -r 440 -t 4 " + Target() + " 7 0", &status);
  EXPECT_NE(status, 0) << out;
  EXPECT_EQ(m_Sim.Register(440), 1);
  m_Sim.SetAccessLevel(1);
  out = RunMbpoll("-a 1 -0 -r 440 -t 4 " + Target() + " 7 0", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(m_Sim.Register(440), 7);
}

INSTANTIATE_TEST_SUITE_P(Channels, MbpollTest,
                         ::testing::Values(Channel{"tcp", false}, Channel{"rtu", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
