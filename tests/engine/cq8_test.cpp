// The flow meter engine end to end: the real worker thread against the meter simulator, with a
// recording main window that answers boxes and prompts as a user would.

#include "engine/cq8.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>

#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/encoding.h"
#include "common/text_file.h"
#include "engine/hid_device.h"
#include "engine/poll_clocks.h"
#include "engine/take_gate.h"
#include "engine/usb_access_key.h"
#include "engine/engine_fixture.h"
#include "engine/recording_window_services.h"
#include "link/com_port_map.h"
#include "link/link_report.h"
#include "link/ip_channel.h"
#include "link/shm_remover.h"
#include "tools/meter-sim/meter_sim.h"
#include "common/system.h"

namespace {

constexpr const char* kKeyNotFound = "Электронный ключ не найден";
constexpr const char* kContactPrompt =
    "Для изменения параметра замкните контакт Доступ на приборе, а затем ОК. Для отмены действия "
    "нажмите Отмена";
constexpr int kTestComPort = 17;

enum class Link { Tcp, Serial, SerialAscii, SharedMemory };

// Keys of the tests: the token and the USB key answer only when told to, with the transform the
// simulator is given.
class CFakeKeys : public CKeyAccess {
 public:
  bool token = false;
  bool usb = false;
  int tokenCalls = 0;
  BOOL TokenEncrypt(const KeyAccessSettings&, BYTE* block, int len) override {
    ++tokenCalls;
    if (!token || len != 16) return FALSE;
    gSimDefaultKeyTransform(block);
    return TRUE;
  }
  BOOL UsbKeyEncrypt(CHeatMeter*, BYTE* block, int len) override {
    if (!usb || len != 16) return FALSE;
    gSimDefaultKeyTransform(block);
    return TRUE;
  }
};

class EngineTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    auto keys = std::make_unique<CFakeKeys>();
    m_pKeys = keys.get();
    m_pQ8->SetKeyAccess(std::move(keys));
  }

  std::string DeviceLog() {
    std::string bytes;
    int err = 0;
    gReadFileBytes(m_LogDir + "/Q8Log.log", bytes, err);
    return bytes;
  }

  void Start(Link link = Link::Tcp, BYTE attempts = 2, WORD timeoutS = 1) {
    CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
    switch (link) {
      case Link::Tcp:
        ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
        PointChannelAt(ch, true, FrameProtocol::kModbusTcp, "127.0.0.1", m_Sim.Port());
        break;
      case Link::Serial:
      case Link::SerialAscii:
        ASSERT_TRUE(m_Sim.StartSerial("", link == Link::Serial ? SimFraming::Rtu : SimFraming::Ascii))
            << m_Sim.LastError();
        gSetComPortPath(kTestComPort, m_Sim.DevicePath());
        ch->m_Kind = ChannelKind::kDirect;
        ch->m_Protocol = link == Link::Serial ? FrameProtocol::kModbusRtu : FrameProtocol::kModbusAscii;
        ch->m_ComPort = kTestComPort;
        ch->m_BaudRate = 115200;
        ch->m_ByteSize = 8;
        break;
      case Link::SharedMemory:
        // A channel number of this process only, so that parallel test programs do not meet.
        m_MapNumber = 100 + static_cast<int>(getpid() % 100);
        m_ShmRemover.emplace(CMapFile::BlockName(m_MapNumber));
        ASSERT_TRUE(m_Sim.StartSharedMemory(m_MapNumber)) << m_Sim.LastError();
        ch->m_Kind = ChannelKind::kMap;
        ch->m_Protocol = FrameProtocol::kModbusRtu;
        ch->m_MapFile.m_MapNumber = m_MapNumber;
        break;
    }
    ch->m_Attempts = attempts;
    ch->m_AnswerTimeout = timeoutS;
    m_pQ8->SetNetAddress(m_Sim.Address());
    ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
    if (link == Link::SharedMemory) {
      ASSERT_TRUE(ch->m_MapFile.Attach());
    }
  }

  std::string Write(int number, WORD reg, WORD value) {
    EditValues values;
    values.SetRegister(reg, value);
    size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->WriteParam(nullptr, number, values);
    return m_Wnd.WaitForResultText(before);
  }

  std::vector<SimLogEntry> WritesTo(WORD reg) {
    std::vector<SimLogEntry> out;
    for (const SimLogEntry& e : m_Sim.Log())
      if (e.function == 0x10 && e.start <= reg && reg < e.start + e.quantity) out.push_back(e);
    return out;
  }

  int m_MapNumber = 0;
  std::optional<CShmRemover> m_ShmRemover;
  CFakeKeys* m_pKeys = nullptr;
};

// ---- connect ----

class EngineConnectTest : public EngineTest, public ::testing::WithParamInterface<Link> {};

// What a connect reads must stand in the image in host order, whatever the link's framing.
TEST_P(EngineConnectTest, ReadsTheMeterIntoTheImage) {
  m_Sim.SetReadingsFrozen(true);
  m_Sim.SetFirmwareVersion(0x0305);
  m_Sim.SetRegister(2, 0x0102);
  m_Sim.SetFloat(100, 1.0f);
  m_Sim.SetRegister(540, 32);
  m_Sim.SetRegister(560, 25);
  m_Sim.SetRegister(550, 'B');
  m_Sim.SetDword(570, 0x12345678);
  m_Wnd.connectionName = "Стенд";
  Start(GetParam());

  ASSERT_EQ(Connect(), kOk);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
  RegisterImage image = m_pQ8->CopyReadImage();
  EXPECT_EQ(gGetLe16(image.m_Bytes), 0x1701);
  float flow = 0;
  std::memcpy(&flow, image.m_Bytes + 200, 4);
  EXPECT_EQ(flow, 1.0f);
  EXPECT_EQ(gGetLe32(image.m_Bytes + 2 * 570), 0x12345678u);
  DeviceData dev = m_pQ8->CopyDeviceData();
  EXPECT_STREQ(dev.m_Text, "МК-32-25-B");
  EXPECT_EQ(m_pQ8->GetDeviceLabel(), "Подключено к МК-32-25-B (Стенд)");
  // The reports name the meter by the same designation as the label.
  EXPECT_EQ(gMakeDeviceDesignation(dev), "МК-32-25-B");
  auto links = m_Wnd.LinkTexts();
  ASSERT_FALSE(links.empty());
  EXPECT_EQ(links.back(), "Связь установлена");
  auto resets = m_Wnd.GraphResets();
  EXPECT_NE(std::find(resets.begin(), resets.end(), PageKind::Current), resets.end());
  EXPECT_NE(std::find(resets.begin(), resets.end(), PageKind::Kalibr), resets.end());
  EXPECT_TRUE(m_Wnd.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, EngineConnectTest,
                         ::testing::Values(Link::Tcp, Link::Serial, Link::SerialAscii,
                                           Link::SharedMemory));

TEST_F(EngineTest, IdentityTextNamesHardwareAndFirmware) {
  m_Sim.SetFirmwareVersion(0x030C);
  m_Sim.SetRegister(2, 0x0201);
  Start();
  m_pQ8->m_bDeviceLabel = 0;  // the designation would replace the identity text
  ASSERT_EQ(Connect(), kOk);
  EXPECT_STREQ(m_pQ8->CopyDeviceData().m_Text, "МК АВ 2.1 ПВ 3.12");
}

// The class register holds a Windows-1251 character; a meter without a class shows none, and the
// rest of the label stays.
TEST_F(EngineTest, DesignationShowsTheClassCharacter) {
  struct {
    WORD reg550;
    const char* designation;
  } rows[] = {{'B', "МК-32-25-B"}, {0, "МК-32-25-"}, {0xC1, "МК-32-25-Б"}};
  m_Sim.SetRegister(540, 32);
  m_Sim.SetRegister(560, 25);
  m_Wnd.connectionName = "Стенд";
  Start();
  for (const auto& r : rows) {
    m_Sim.SetRegister(550, r.reg550);
    ASSERT_EQ(Connect(), kOk) << r.reg550;
    EXPECT_STREQ(m_pQ8->CopyDeviceData().m_Text, r.designation) << r.reg550;
    EXPECT_EQ(m_pQ8->GetDeviceLabel(), std::string("Подключено к ") + r.designation + " (Стенд)") << r.reg550;
  }
}

TEST_P(EngineConnectTest, MeterThatNeverAnswersFailsAfterEveryAttempt) {
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1});
  Start(GetParam(), 3, 1);
  EXPECT_EQ(Connect(), kFailed);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
  EXPECT_TRUE(BoxShown("Прибор не отвечает на запросы. Выполнено 3 попыток!"));
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(m_Wnd.MonitorHas("Повтор " + std::to_string(k))) << k;
  auto links = m_Wnd.LinkTexts();
  ASSERT_FALSE(links.empty());
  EXPECT_EQ(links.back(), "");
}

TEST_F(EngineTest, WrongDeviceTypeIsRefusedAndTheLinkBroken) {
  m_Sim.SetRegister(0, 0x1702);
  Start();
  EXPECT_EQ(Connect(), kFailed);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
  EXPECT_TRUE(BoxShown("Подключенное устройство не является прибором заданного типа!"));
  auto labels = m_Wnd.DeviceLabels();
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back(), "");
  // Nothing after the version block was asked for.
  for (const SimLogEntry& e : m_Sim.Log()) EXPECT_NE(e.function, 0x14);
}

// An interrupt of either kind during the identification ends the connect; a page switch does not
// let a meter through whose type was never read.
TEST_F(EngineTest, InterruptedConnectIsNeverConnected) {
  struct {
    int type;
    const char* result;
  } rows[] = {{InterruptType::kPreempted, ""}, {InterruptType::kUser, kByUser}};
  Start(Link::Tcp, 2, 5);
  for (const auto& r : rows) {
    m_Sim.ClearFaults();
    m_Sim.AddFault({SimFaultKind::NoAnswer, 1});
    m_Sim.ClearLog();
    size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->StartProcess(ProcessType::kConnect, nullptr);
    ASSERT_TRUE(m_Sim.WaitForLog(1, 30000));
    m_pQ8->InterruptProcess(r.type);
    ASSERT_TRUE(m_Wnd.WaitFor([&] {
      auto texts = m_Wnd.ProcessTexts();
      return texts.size() > before && m_pQ8->m_bBusy == 0 && m_pQ8->m_ProcessType == 0;
    }));
    EXPECT_EQ(m_pQ8->m_bConnected.load(), 0) << r.type;
    EXPECT_EQ(m_Wnd.ProcessTexts().back(), r.result) << r.type;
  }
}

TEST_F(EngineTest, DisconnectBreaksTheLinkAndClearsTheLabel) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  EXPECT_EQ(Run(ProcessType::kDisconnect), kOk);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
  EXPECT_EQ(m_pQ8->GetDeviceLabel(), "");
  EXPECT_EQ(m_Wnd.LinkTexts().back(), "");
}

TEST_F(EngineTest, UnknownProcessIsAnError) {
  Start();
  EXPECT_EQ(Run(10), kFailed);
  EXPECT_TRUE(BoxShown("Ошибка выполнения CHeatMeter::MainProcess!"));
}

TEST_F(EngineTest, ReadInformationRefreshesThePages) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.SetRegister(540, 50);
  int refreshes = m_Wnd.InfoRefreshes();
  EXPECT_EQ(Run(ProcessType::kReadInfo), kOk);
  EXPECT_GT(m_Wnd.InfoRefreshes(), refreshes);
  EXPECT_EQ(m_pQ8->GetReadRegister(540), 50);
}

// ---- writes under access levels ----

TEST_F(EngineTest, PasswordIsAskedOnceAndNeverShown) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.passwords = {"Pw42"};

  ASSERT_EQ(Write(29, 410, 7), kOk);
  EXPECT_EQ(m_Sim.Register(410), 7);
  EXPECT_EQ(m_Wnd.PasswordPrompts(), 1);
  // A second write in the same connection reuses the password silently.
  ASSERT_EQ(Write(29, 410, 8), kOk);
  EXPECT_EQ(m_Sim.Register(410), 8);
  EXPECT_EQ(m_Wnd.PasswordPrompts(), 1);

  // The password's registers, as the meter received them, appear in no line of the monitor, and
  // the image that the pages read never held them.
  const std::string asOnWire = "77 50 32 34 ";  // "Pw" and "42", each register high byte first
  for (const std::string& line : m_Wnd.Monitor())
    EXPECT_EQ(line.find(asOnWire), std::string::npos) << line;
  std::string log = DeviceLog();
  EXPECT_NE(log.find(" Out "), std::string::npos);
  EXPECT_EQ(log.find(asOnWire), std::string::npos);
  RegisterImage image = m_pQ8->CopyReadImage();
  std::string held(reinterpret_cast<const char*>(image.m_Bytes + 402), 16);
  EXPECT_EQ(held.find("Pw"), std::string::npos);
  EXPECT_EQ(held.find("42"), std::string::npos);
}

// The window forgets the password from its own thread while the worker stays up; the next
// protected write asks for it again.
TEST_F(EngineTest, ForgottenPasswordIsAskedAgain) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.passwords = {"Pw42", "Pw42"};
  ASSERT_EQ(Write(29, 410, 7), kOk);
  ASSERT_TRUE(m_pQ8->HasPassword());

  m_pQ8->ForgetPassword();
  EXPECT_FALSE(m_pQ8->HasPassword());
  m_Sim.SetAccessLevel(0);
  ASSERT_EQ(Write(29, 410, 8), kOk);
  EXPECT_EQ(m_Sim.Register(410), 8);
  EXPECT_EQ(m_Wnd.PasswordPrompts(), 2);
}

TEST_F(EngineTest, CancelledPasswordWritesNothing) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  m_Sim.SetRegister(410, 3);
  Start();
  ASSERT_EQ(Connect(), kOk);
  EXPECT_EQ(Write(29, 410, 9), kFailed);
  EXPECT_EQ(m_Sim.Register(410), 3);
  EXPECT_TRUE(WritesTo(410).empty());
}

TEST_F(EngineTest, AccessDeniedForgetsThePassword) {
  m_Sim.SetPassword("right");
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.passwords = {"wrong", "right"};
  EXPECT_EQ(Write(29, 410, 5), kFailed);
  EXPECT_TRUE(BoxShown("Доступ запрещен!"));
  EXPECT_FALSE(m_pQ8->HasPassword());
  // The next write asks again and goes through.
  EXPECT_EQ(Write(29, 410, 5), kOk);
  EXPECT_EQ(m_Wnd.PasswordPrompts(), 2);
  EXPECT_EQ(m_Sim.Register(410), 5);
}

TEST_F(EngineTest, ContactPromptWaitsForTheContact) {
  m_Sim.SetAccessLevel(0);
  m_Sim.SetContactClosed(false);
  Start();
  ASSERT_EQ(Connect(), kOk);
  // The user closes the contact, then presses OK.
  m_Wnd.onBox = [this](const RecordedBox& box) {
    if (box.text == kContactPrompt) m_Sim.SetContactClosed(true);
  };
  ASSERT_EQ(Write(37, 530, 1), kOk);
  EXPECT_EQ(m_Sim.Register(530), 1);
  EXPECT_TRUE(BoxShown(kContactPrompt));
}

// In a silent mode no box paces the wait for the contact: the meter is asked again only after a
// pause, and the write goes through once the contact is closed.
TEST_F(EngineTest, SilentContactWaitPausesBetweenReads) {
  constexpr int kPeriod = 3600 * 1000;  // the idle poll stays in its wait
  auto clock = std::make_unique<CRecordingPollClock>();
  CRecordingPollClock* rc = clock.get();
  m_pQ8->SetPollClock(std::move(clock));
  m_Wnd.tunes.ReadCurrentPeriod = kPeriod;
  m_Sim.SetAccessLevel(0);
  m_Sim.SetContactClosed(false);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_pQ8->SetMode(1);
  m_Sim.ClearLog();
  size_t eventsBefore = rc->Events().size();
  EditValues values;
  values.SetRegister(530, 1);
  m_pQ8->WriteParam(nullptr, 37, values);
  auto levelReads = [this] {
    int n = 0;
    for (const SimLogEntry& e : m_Sim.Log()) n += e.function == 3 && e.start == 200 && e.quantity == 1;
    return n;
  };
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return levelReads() >= 4; }));
  m_Sim.SetContactClosed(true);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Sim.Register(530) == 1; }));

  auto events = rc->Events();
  int pauses = 0;
  for (size_t i = eventsBefore; i < events.size(); ++i) pauses += events[i] >= 100 && events[i] != kPeriod;
  EXPECT_GE(pauses, 3) << "one pause before every read after the first";
  EXPECT_TRUE(m_Wnd.Boxes().empty());
}

TEST_F(EngineTest, CancelledContactPromptWritesNothing) {
  m_Sim.SetAccessLevel(0);
  m_Sim.SetContactClosed(false);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.boxAnswers = {IDCANCEL};
  EXPECT_EQ(Write(37, 530, 1), kFailed);
  EXPECT_TRUE(WritesTo(530).empty());
}

// The key answers the meter's challenge; the meter then grants the key level.
TEST_F(EngineTest, KeyAnswersTheChallenge) {
  struct {
    const char* name;
    bool token, usb;
  } rows[] = {{"token", true, false}, {"usb key", false, true}};
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  WORD value = 1;
  for (const auto& r : rows) {
    m_Sim.SetAccessLevel(0);
    m_pKeys->token = r.token;
    m_pKeys->usb = r.usb;
    ASSERT_EQ(Write(34, 500, value), kOk) << r.name;
    EXPECT_EQ(m_Sim.Register(500), value) << r.name;
    ++value;
  }
}

TEST_F(EngineTest, MissingKeyEndsTheWriteWithItsMessage) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(1);
  Start();
  ASSERT_EQ(Connect(), kOk);
  // "ДУ" needs key and contact; the password bit is already there.
  EXPECT_EQ(Write(38, 540, 50), kFailed);
  EXPECT_TRUE(BoxShown(kKeyNotFound));
  EXPECT_TRUE(WritesTo(540).empty());
}

// A plugged key is tried first; when it does not give the level, the contact is still asked for,
// and a cancelled prompt ends the write without the missing-level message.
TEST_F(EngineTest, ContactIsStillOfferedWithAKeyPlugged) {
  struct {
    const char* name;
    int number;
    WORD reg;
    WORD firmware;
    int answer;
    const char* result;
  } rows[] = {
      {"contact only", 37, 530, 0x030C, IDOK, kOk},
      {"key and contact", 38, 540, 0x030C, IDOK, kOk},
      {"calibration point before 3.12", 24, 300, 0x030B, IDOK, kOk},
      {"cancelled", 37, 530, 0x030C, IDCANCEL, kFailed},
  };
  m_pKeys->token = true;
  Start();
  for (const auto& r : rows) {
    // The firmware's rules are taken from what the connect reads.
    m_Sim.SetFirmwareVersion(r.firmware);
    ASSERT_EQ(Connect(), kOk) << r.name;
    m_Sim.SetAccessLevel(0);
    m_Sim.SetContactClosed(false);
    m_Wnd.boxAnswers = {r.answer};
    m_Wnd.onBox = [this, &r](const RecordedBox& box) {
      if (box.text == kContactPrompt && r.answer == IDOK) m_Sim.SetContactClosed(true);
    };
    const size_t boxesBefore = m_Wnd.Boxes().size();
    m_Sim.ClearLog();
    EXPECT_EQ(Write(r.number, r.reg, 7), r.result) << r.name;
    EXPECT_EQ(WritesTo(r.reg).size(), r.result == kOk ? 1u : 0u) << r.name;
    const std::vector<RecordedBox> boxes = m_Wnd.Boxes();
    std::vector<std::string> texts;
    for (size_t i = boxesBefore; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
    EXPECT_EQ(texts, std::vector<std::string>{kContactPrompt}) << r.name;
  }
}

// A meter that takes the key's answer without granting its level: five attempts pass, the message
// names the missing level and the password accepted before is forgotten.
TEST_F(EngineTest, FiveAttemptsWithoutTheLevel) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.passwords = {"Pw42"};
  ASSERT_EQ(Write(29, 410, 5), kOk);
  ASSERT_TRUE(m_pQ8->HasPassword());

  m_pKeys->token = true;
  SimExceptionRule ignored;
  ignored.code = 2;  // taken for success by the master, and nothing is stored
  ignored.function = 0x10;
  ignored.firstReg = ignored.lastReg = 201;
  m_Sim.AddException(ignored);
  EXPECT_EQ(Write(34, 500, 1), kFailed);
  EXPECT_TRUE(BoxShown("Недостаточный уровень доступа для изменения параметра. Требуется уровень \"ключ\"!"));
  EXPECT_TRUE(WritesTo(500).empty());
  EXPECT_FALSE(m_pQ8->HasPassword());
}

TEST_F(EngineTest, ReadBackDifferentFromTheValueIsAFailure) {
  m_Sim.SetContactClosed(true);
  Start();
  ASSERT_EQ(Connect(), kOk);
  // The meter answers the write with "illegal address", which the master takes as success, and
  // keeps its value.
  m_Sim.SetRegister(530, 0);
  SimExceptionRule rule;
  rule.code = 2;
  rule.function = 0x10;
  rule.firstReg = rule.lastReg = 530;
  rule.count = 1;
  m_Sim.AddException(rule);
  EXPECT_EQ(Write(37, 530, 1), kFailed);
  EXPECT_EQ(m_Sim.Register(530), 0);
}

// F10 gives up the levels that password and key earned: the meter still reports the closed
// contact's bit in the level register, and the reset is a success all the same.
TEST_F(EngineTest, AccessLevelResetWithTheContactClosed) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(AccessLevel::kPassword | AccessLevel::kContact);
  Start();
  ASSERT_EQ(Connect(), kOk);
  EXPECT_EQ(Write(5, 200, 0), kOk);
  EXPECT_EQ(m_Sim.AccessLevel(), AccessLevel::kContact);
  EXPECT_EQ(m_pQ8->GetReadRegister(200), AccessLevel::kContact);
  EXPECT_TRUE(m_Wnd.Boxes().empty());
}

// What reads back after a write is compared with what was written, except for the parameters
// whose registers the meter sets by itself: a register that keeps its own value fails the write
// with the message for any other parameter, the extra screens' switch among them.
TEST_F(EngineTest, ReadBackIsComparedUnlessTheMeterSetsTheRegister) {
  struct {
    const char* name;
    int number;
    WORD reg, written;
    bool held;  // the meter keeps 0 in the register
    const char* result;
  } rows[] = {
      {"clock correction", 30, 411, 5, true, kOk},
      {"service command", 50, 690, 7, true, kOk},
      {"test output", 37, 530, 1, true, kFailed},
      {"extra screens kept off", 52, 670, 1, true, kFailed},
      {"extra screens switched on", 52, 670, 1, false, kOk},
  };
  m_Sim.SetAccessLevel(AccessLevel::kPassword | AccessLevel::kKey | AccessLevel::kContact);
  Start();
  ASSERT_EQ(Connect(), kOk);
  for (const auto& r : rows) {
    m_Sim.ClearFaults();
    m_Sim.SetRegister(r.reg, 0);
    if (r.held) m_Sim.HoldRegister(r.reg, 0);
    m_Sim.ClearLog();
    const size_t boxes = m_Wnd.Boxes().size();
    EXPECT_EQ(Write(r.number, r.reg, r.written), r.result) << r.name;
    ASSERT_EQ(WritesTo(r.reg).size(), 1u) << r.name;
    EXPECT_EQ(WritesTo(r.reg)[0].values[0], r.written) << r.name;
    // The read-back went to the meter after the write.
    const auto log = m_Sim.Log();
    const auto write = std::find_if(log.begin(), log.end(), [&](const SimLogEntry& e) {
      return e.function == 0x10 && e.start == r.reg;
    });
    EXPECT_TRUE(std::any_of(write, log.end(), [&](const SimLogEntry& e) { return e.function == 3 && e.start == r.reg; }))
        << r.name;
    const auto shown = m_Wnd.Boxes();
    const bool mismatch = std::any_of(shown.begin() + static_cast<long>(boxes), shown.end(), [](const RecordedBox& b) {
      return b.text == "Значение, прочитанное из прибора после записи, не совпадает с записанным!";
    });
    EXPECT_EQ(mismatch, r.result == kFailed) << r.name;
  }
  EXPECT_EQ(m_Sim.Register(670), 1) << "the meter took the switch";
}

// Two writes queued while the worker is held in a prompt each reach the meter with their own
// number and value, not with the arguments of the later call.
TEST_F(EngineTest, TwoQueuedWritesKeepTheirOwnArguments) {
  m_Sim.SetContactClosed(false);
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(1);
  Start();
  ASSERT_EQ(Connect(), kOk);
  std::promise<void> opened, queued;
  std::shared_future<void> bothQueued = queued.get_future().share();
  auto first = std::make_shared<std::once_flag>();
  m_Wnd.onBox = [&opened, bothQueued, first](const RecordedBox&) {
    std::call_once(*first, [&] { opened.set_value(); });
    bothQueued.wait();
  };
  m_Wnd.boxAnswers = {IDCANCEL};
  EditValues values;
  values.SetRegister(530, 1);
  m_pQ8->WriteParam(nullptr, 37, values);  // needs the contact: the worker waits in its prompt
  ASSERT_EQ(opened.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

  size_t before = m_Wnd.ProcessTexts().size();
  values.SetRegister(410, 11);
  m_pQ8->WriteParam(nullptr, 29, values);
  values.SetRegister(410, 99);  // a later edit of the same register must not leak in
  values.SetRegister(411, 22);
  m_pQ8->WriteParam(nullptr, 30, values);
  queued.set_value();
  ASSERT_TRUE(m_Wnd.WaitFor([&] {
    auto texts = m_Wnd.ProcessTexts();
    return std::count(texts.begin() + static_cast<long>(before), texts.end(), std::string(kOk)) >= 2;
  }));
  auto writes29 = WritesTo(410);
  ASSERT_EQ(writes29.size(), 1u);
  EXPECT_EQ(writes29[0].values, std::vector<WORD>{11});
  auto writes30 = WritesTo(411);
  ASSERT_EQ(writes30.size(), 1u);
  EXPECT_EQ(writes30[0].values, std::vector<WORD>{22});
  EXPECT_TRUE(WritesTo(530).empty());
}

// A write queued just as the worker has taken a process and not yet begun it: behind a write, of
// a parameter or of a preset, it waits without cutting it short, so both reach the meter, each
// with its own result; anything else it pre-empts.
TEST_F(EngineTest, WriteQueuedAsTheWorkerTakesAProcess) {
  EditValues first;
  first.SetRegister(530, 1);
  struct {
    const char* name;
    ProcessRequest taken;
    std::vector<std::string> texts;  // of both processes, in order
    size_t writesTo530;
  } rows[] = {
      {"a write", ProcessRequest::WriteParam(37, first), {"", kOk, "", kOk}, 1},
      {"a preset write", ProcessRequest::WritePreset(530, "0001"), {"", kOk, "", kOk}, 1},
      {"the information read",
       ProcessRequest{ProcessType::kReadInfo, {}},
       {"", "Получение инф.о приборе...", "", "", kOk},
       0},
  };
  m_Sim.SetAccessLevel(AccessLevel::kPassword | AccessLevel::kKey | AccessLevel::kContact);
  Start();
  ASSERT_EQ(Connect(), kOk);
  WORD order = 1;
  for (auto& r : rows) {
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->m_bPolling.load() == 1; })) << r.name;
    m_Sim.SetRegister(530, 0);
    m_Sim.ClearLog();
    auto gate = std::make_shared<CTakeGate>(r.taken.processType);
    CTakeGateOpener opener{gate};
    m_pQ8->SetProcessTakenHook(gate->Hook());
    const size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->StartProcess(std::move(r.taken), nullptr);
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return gate->Taken() == 1; })) << r.name;
    EditValues second;
    second.SetRegister(610, ++order);
    m_pQ8->WriteParam(nullptr, 45, second);
    gate->Open();
    std::vector<std::string> texts;
    EXPECT_TRUE(m_Wnd.WaitFor([&] {
      const std::vector<std::string> all = m_Wnd.ProcessTexts();
      texts.assign(all.begin() + static_cast<long>(before), all.end());
      return texts.size() >= r.texts.size() && m_pQ8->m_bBusy.load() == 0;
    })) << r.name;
    m_pQ8->SetProcessTakenHook(nullptr);
    EXPECT_EQ(texts, r.texts) << r.name;
    const auto to530 = WritesTo(530);
    ASSERT_EQ(to530.size(), r.writesTo530) << r.name;
    for (const SimLogEntry& e : to530) EXPECT_EQ(e.values, std::vector<WORD>{1}) << r.name;
    const auto to610 = WritesTo(610);
    ASSERT_EQ(to610.size(), 1u) << r.name;
    EXPECT_EQ(to610[0].values, std::vector<WORD>{order}) << r.name;
  }
}

// An explicit block without a descriptor is written without an access check, the cleared
// authorization block still ahead of it; registers the image cannot hold live beside it.
TEST_F(EngineTest, ExplicitBlocksInsideAndBeyondTheImage) {
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  struct {
    WORD address, count;
    const char* result;
  } rows[] = {{700, 2, kOk}, {1500, 2, kOk}, {65535, 2, kFailed}, {800, 0, kFailed}};
  WORD value = 0x1111;
  for (const auto& r : rows) {
    m_Sim.ClearLog();
    EditValues values;
    for (WORD i = 0; i < r.count; ++i)
      values.SetRegister(static_cast<WORD>(r.address + i), static_cast<WORD>(value + i));
    size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->WriteByAddress(nullptr, r.address, r.count, values);
    EXPECT_EQ(m_Wnd.WaitForResultText(before), r.result) << r.address;
    auto writes = WritesTo(r.address);
    if (r.result != kOk) {
      EXPECT_TRUE(writes.empty()) << r.address;
      continue;
    }
    ASSERT_EQ(writes.size(), 1u) << r.address;
    EXPECT_EQ(writes[0].values, (std::vector<WORD>{value, static_cast<WORD>(value + 1)}));
    EXPECT_EQ(m_pQ8->GetReadRegister(static_cast<WORD>(r.address + 1)), value + 1) << r.address;
    // The cleared authorization block went first, after the process's one read of the level:
    // no access loop ran.
    auto log = m_Sim.Log();
    auto firstWrite =
        std::find_if(log.begin(), log.end(), [](const SimLogEntry& e) { return e.function == 0x10; });
    ASSERT_NE(firstWrite, log.end());
    EXPECT_EQ(firstWrite->start, 201);
    EXPECT_EQ(std::count_if(log.begin(), firstWrite,
                            [](const SimLogEntry& e) { return e.function == 3 && e.start == 200; }),
              1);
    value = static_cast<WORD>(value + 0x1111);
  }
}

TEST_F(EngineTest, ParameterListRereadsTheCoefficients) {
  m_Sim.SetFirmwareVersion(0x030B);  // the points need only the contact
  m_Sim.SetContactClosed(true);
  Start();
  ASSERT_EQ(Connect(), kOk);
  float q2 = 12.5f, u2 = 3000.0f;
  DWORD bits = 0;
  std::memcpy(&bits, &q2, 4);
  EditValues values;
  values.SetRegister(320, static_cast<WORD>(bits));
  values.SetRegister(321, static_cast<WORD>(bits >> 16));
  std::memcpy(&bits, &u2, 4);
  values.SetRegister(330, static_cast<WORD>(bits));
  values.SetRegister(331, static_cast<WORD>(bits >> 16));
  m_Sim.ClearLog();
  EXPECT_EQ(Run(ProcessRequest::WriteParamList({26, 27}, values)), kOk);
  EXPECT_EQ(m_Sim.Float(320), q2);
  EXPECT_EQ(m_Sim.Float(330), u2);
  // The meter's recomputed coefficients are read after the points.
  auto log = m_Sim.Log();
  auto lastWrite = std::find_if(log.rbegin(), log.rend(), [](const SimLogEntry& e) {
    return e.function == 0x10 && e.start == 330;
  });
  ASSERT_NE(lastWrite, log.rend());
  bool readK = false, readB = false;
  for (auto it = lastWrite.base(); it != log.end(); ++it) {
    if (it->function == 4 && it->start == 7) readK = true;
    if (it->function == 4 && it->start == 9) readB = true;
  }
  EXPECT_TRUE(readK && readB);
  EXPECT_EQ(m_pQ8->GetReadRegister(7), m_Sim.Register(7));
}

// The meter took the points but refuses to tell its recomputed "Коэф.K": the list is not seen
// through, and the worker says so.
TEST_F(EngineTest, ParameterListFailsWhenTheCoefficientIsNotRead) {
  m_Sim.SetFirmwareVersion(0x030B);
  m_Sim.SetContactClosed(true);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.AddException({.function = 4, .firstReg = 7, .lastReg = 8});
  EditValues values;
  values.m_Image.SetFloat(320, 12.5f);
  values.m_Image.SetFloat(330, 3000.0f);
  EXPECT_EQ(Run(ProcessRequest::WriteParamList({26, 27}, values)), kFailed);
  EXPECT_EQ(m_Sim.Float(330), 3000.0f);
}

TEST_F(EngineTest, PresetWritesItsNumberLowRegisterFirst) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  struct {
    const char* hex;
    bool sent;
    std::vector<WORD> values;
  } rows[] = {
      {"00010002", true, {0x0002, 0x0001}},
      {"ABCD", true, {0xABCD}},
      {"00G1", false, {}},
      {"000102", false, {}},
      {"", false, {}},
      {"00000000000000000000000000000000000000000000000000000000000000000001", false, {}},
  };
  for (const auto& r : rows) {
    m_Sim.ClearLog();
    std::string result = Run(ProcessRequest::WritePreset(700, r.hex));
    auto writes = WritesTo(700);
    if (!r.sent) {
      EXPECT_EQ(result, kFailed) << r.hex;
      EXPECT_TRUE(writes.empty()) << r.hex;
      continue;
    }
    EXPECT_EQ(result, kOk) << r.hex;
    ASSERT_EQ(writes.size(), 1u) << r.hex;
    EXPECT_EQ(writes[0].values, r.values) << r.hex;
  }
}

TEST_F(EngineTest, PresetPastTheImageIsRefused) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();
  EXPECT_EQ(Run(ProcessRequest::WritePreset(1001, "00010002")), kFailed);
  EXPECT_TRUE(WritesTo(1001).empty());
}

// ---- the queue and the poll ----

// A request queued while the idle poll runs on a network link pre-empts the poll: the poll ends
// without breaking the link, the request runs, and polling goes on.
TEST_F(EngineTest, RequestDuringThePollPreemptsItAndKeepsTheLink) {
  m_Wnd.tunes.ReadCurrentPeriod = 3600 * 1000;
  Start();
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= 2; }));
  ASSERT_EQ(m_pQ8->m_bPolling.load(), 1);
  // Counted on the worker as the read ends, before the poll can go on: the poll's first two
  // samples come at once, and a count taken later may already hold them.
  auto samplesAtEnd = std::make_shared<std::atomic<int>>(-1);
  m_Wnd.onProcessText = [this, samplesAtEnd](const std::string& text) {
    if (CRecordingWindowServices::IsResultText(text)) *samplesAtEnd = m_Wnd.NewSamples();
  };
  EXPECT_EQ(Run(ProcessType::kReadInfo), kOk);
  EXPECT_TRUE(m_Wnd.MonitorHas("Вызвано прерывание процесса, тип 2"));
  EXPECT_TRUE(m_Wnd.MonitorHas("Получено прерывание процесса, тип 2, расходомер"));
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
  EXPECT_EQ(m_Wnd.LinkTexts().back(), "Связь установлена");
  auto texts = m_Wnd.ProcessTexts();
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Соединение разорвано..."), texts.end());
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return samplesAtEnd->load() >= 2; })) << samplesAtEnd->load();
  EXPECT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() > samplesAtEnd->load(); }));
}

// A write queued behind a running write without interrupting it: when the worker has meanwhile
// gone on to the idle poll, the poll makes way for it rather than holding it for its period.
TEST_F(EngineTest, WriteQueuedWithoutAnInterruptEndsThePoll) {
  m_Wnd.tunes.ReadCurrentPeriod = 3600 * 1000;
  m_Sim.SetContactClosed(true);
  Start();
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= 2; }));
  ASSERT_EQ(m_pQ8->m_bPolling.load(), 1);
  EditValues values;
  values.SetRegister(530, 1);
  m_pQ8->AddProcess(ProcessRequest::WriteParam(37, values), nullptr, InterruptType::kNoInterrupt);
  EXPECT_TRUE(m_Wnd.WaitFor([&] { return m_Sim.Register(530) == 1; }));
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
}

// An interrupt while nothing runs and nothing polls is dropped by the worker's next pass: it does
// not stop the process queued after it.
TEST_F(EngineTest, InterruptWhileIdleIsDropped) {
  Start();
  m_pQ8->InterruptProcess(InterruptType::kUser);
  EXPECT_EQ(Connect(), kOk);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
}

// A process that runs with arguments of its own is not queued by its number alone, where it would
// write or read with none: the read queued after the refusals is the one process that runs.
TEST_F(EngineTest, ProcessThatTakesArgumentsIsRefusedWithoutThem) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();
  const size_t before = m_Wnd.ProcessTexts().size();
  for (int process : {ProcessType::kKalibr, ProcessType::kWriteParam, ProcessType::kWriteParamList,
                      ProcessType::kReadFile, ProcessType::kWritePreset})
    EXPECT_FALSE(m_pQ8->StartProcess(process, nullptr)) << process;
  ASSERT_EQ(Run(ProcessType::kReadInfo), kOk);
  auto texts = m_Wnd.ProcessTexts();
  EXPECT_EQ(std::count_if(texts.begin() + static_cast<long>(before), texts.end(),
                          [](const std::string& t) { return CRecordingWindowServices::IsResultText(t); }),
            1);
  for (const SimLogEntry& e : m_Sim.Log()) {
    EXPECT_NE(e.function, 0x10) << e.start;
    EXPECT_NE(e.function, 0x14) << e.start;
  }
}

// A connect brings its channels and the worker sets them as it begins: one queued right behind a
// disconnect goes over its own channels, not over the device's before, and the next connect over
// its own again.
TEST_F(EngineTest, ConnectGoesOverTheChannelsItBrings) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
  const int port = ch->m_Port;
  ConnectionChannels sim;
  sim.netAddress = m_Sim.Address();
  sim.meter.kind = ChannelKind::kIp;
  sim.meter.bTcp = 1;
  sim.meter.protocol = FrameProtocol::kModbusTcp;
  sim.meter.ipAddress = "127.0.0.1";
  sim.meter.port = port;
  sim.meter.answerTimeout = 1;
  sim.meter.attempts = 1;
  sim.counterAddress = 9;
  ConnectionChannels nowhere = sim;
  nowhere.netAddress = 7;
  nowhere.meter.port = port + 1;  // nothing listens there
  const size_t before = m_Wnd.ProcessTexts().size();
  m_pQ8->StartProcess(ProcessType::kDisconnect, nullptr);
  m_pQ8->StartProcess(ProcessRequest::Connect(nowhere), nullptr);
  std::vector<std::string> results;
  m_Wnd.WaitFor([&] {
    const auto texts = m_Wnd.ProcessTexts();
    results.clear();
    for (size_t i = before; i < texts.size(); ++i)
      if (CRecordingWindowServices::IsResultText(texts[i])) results.push_back(texts[i]);
    return results.size() >= 2;
  });
  EXPECT_EQ(results, (std::vector<std::string>{kOk, kFailed}));
  EXPECT_EQ(ch->m_Port, port + 1);
  EXPECT_EQ(m_pQ8->GetNetAddress(), 7);
  EXPECT_EQ(m_pQ8->GetFrequencymeter()->GetNetAddress(), 9);
  EXPECT_EQ(m_pQ8->GetFrequencymeter()->GetTransmitChanel()->m_Port, 0);
  EXPECT_EQ(Run(ProcessRequest::Connect(sim)), kOk);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
  EXPECT_EQ(m_pQ8->GetNetAddress(), m_Sim.Address());
}

// A disconnect does not count as busy: a request queued while it runs waits for it instead of
// interrupting it.
TEST_F(EngineTest, DisconnectIsNotInterruptedByARequest) {
  Start();
  ASSERT_EQ(Connect(), kOk);
  struct Gate {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::once_flag once;
  };
  auto gate = std::make_shared<Gate>();
  m_Wnd.onProcessText = [gate](const std::string& text) {
    if (text != "Соединение разорвано...") return;
    std::call_once(gate->once, [&] { gate->entered.set_value(); });
    gate->released.wait();
  };
  size_t before = m_Wnd.ProcessTexts().size();
  m_pQ8->StartProcess(ProcessType::kDisconnect, nullptr);
  ASSERT_EQ(gate->entered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(m_pQ8->m_bBusy.load(), 0);
  size_t monitorBefore = m_Wnd.Monitor().size();
  m_pQ8->StartProcess(ProcessType::kReadInfo, nullptr);
  gate->release.set_value();
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kOk);
  auto monitor = m_Wnd.Monitor();
  for (size_t i = monitorBefore; i < monitor.size(); ++i)
    EXPECT_EQ(monitor[i].find("Вызвано прерывание процесса"), std::string::npos) << monitor[i];
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
}

// The meter resets the connection while the link is idle: the write of the request's last attempt
// finds it lost, the link is opened again, and the request fails as an attempt that went wrong,
// neither as a success nor as a silent meter.
TEST_F(EngineTest, ConnectionLostOnTheLastAttemptsWrite) {
  m_Wnd.tunes.ReadCurrentPeriod = 3600 * 1000;
  Start(Link::Tcp, 1, 1);
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= 2; }));
  m_Sim.ResetConnections();
  EXPECT_EQ(Run(ProcessType::kReadInfo), kFailed);
  EXPECT_TRUE(m_Wnd.MonitorHas("Повтор 1"));
  EXPECT_TRUE(BoxShown("Ошибка выполнения при попытке обращения к прибору. Выполнено 1 попыток!"));
  EXPECT_FALSE(BoxShown("Прибор не отвечает на запросы. Выполнено 1 попыток!"));
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
  EXPECT_EQ(Run(ProcessType::kReadInfo), kOk) << "the link was opened again";
}

// ---- files and archives ----

std::vector<BYTE> EventRecord(DWORD seq9, int32_t at4, DWORD at0, DWORD at50) {
  std::vector<BYTE> r(64, 0);
  gPutLe32(r.data(), at0);
  gPutLe32(r.data() + 4, static_cast<DWORD>(at4));
  gPutLe32(r.data() + 9, seq9);
  gPutLe32(r.data() + 50, at50);
  return r;
}

TEST_F(EngineTest, DirectoryFileAndSortedArchive) {
  SimFile events1{1, 1, 64, {EventRecord(5, 0, 0, 1), EventRecord(2, 7, 0, 2), EventRecord(2, -1, 9, 3)}};
  SimFile values{2, 1, 64, {EventRecord(0, 0, 0, 40), EventRecord(0, 0, 0, 30)}};
  SimFile hidden{4, 0, 64, {EventRecord(1, 0, 0, 0)}};
  SimFile events4{4, 1, 64, {EventRecord(1, 0, 0, 0)}};
  m_Sim.SetFiles({events1, values, hidden, events4});
  Start();
  ASSERT_EQ(Connect(), kOk);
  EXPECT_TRUE(m_Wnd.Boxes().empty());
  auto dir = m_pQ8->CopyFileDirectory();
  ASSERT_EQ(dir.size(), 4u);
  EXPECT_EQ(dir[1].m_Kind, 2);
  EXPECT_EQ(dir[1].m_RecordCount, 2);
  EXPECT_EQ(dir[2].m_Readable, 0);

  // A file page asks for file 2 and is shown the result.
  PageKind valuePage = PageKind::Files3;
  m_Wnd.pages = {PageKind::Files3, PageKind::Files2};
  EXPECT_EQ(Run(ProcessRequest::ReadFile(1), &valuePage), kOk);
  auto buffer = m_pQ8->GetFileBuffer();
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->bytes.size(), 128u);
  EXPECT_EQ(gGetLe32(buffer->bytes.data() + 50), 40u);
  EXPECT_EQ(gGetLe32(buffer->bytes.data() + 64 + 50), 30u);
  EXPECT_EQ(m_Wnd.ShownArchives(), 1);

  // Reading another file replaces the buffer; the page's copy stays valid.
  EXPECT_EQ(Run(ProcessRequest::ReadFile(2), &valuePage), kOk);
  EXPECT_EQ(buffer->bytes.size(), 128u);
  EXPECT_TRUE(m_pQ8->GetFileBuffer()->bytes.empty());
  EXPECT_EQ(Run(ProcessRequest::ReadFile(9), &valuePage), kFailed);

  // Events of kinds 1 and 4, the first entry of kind 1: by bytes 9..12, then 4..7, then 0..3.
  EXPECT_EQ(Run(ProcessType::kReadArchives), kOk);
  auto archive = m_pQ8->CopyArchive();
  ASSERT_EQ(archive.size(), 4u);
  std::vector<DWORD> order;
  for (const ArchiveRecord& a : archive) order.push_back(gGetLe32(a.m_Record + 4));
  EXPECT_EQ(order, (std::vector<DWORD>{0, static_cast<DWORD>(-1), 7, 0}));
  EXPECT_EQ(archive[0].m_FileIndex, 3u);
  EXPECT_EQ(archive[0].m_FileKind, 4u);
  EXPECT_EQ(m_Wnd.EventFilters(), 1);
}

// An event file that holds no record is read by reading nothing: the archive read succeeds with
// an empty archive, and so does the file's own read.
TEST_F(EngineTest, EventFileWithoutRecords) {
  m_Sim.SetFiles({SimFile{1, 1, 64, {}}});
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();
  EXPECT_EQ(Run(ProcessType::kReadArchives), kOk);
  EXPECT_TRUE(m_pQ8->CopyArchive().empty());
  PageKind dumpPage = PageKind::Files;
  m_Wnd.pages = {PageKind::Files};
  EXPECT_EQ(Run(ProcessRequest::ReadFile(0), &dumpPage), kOk);
  EXPECT_TRUE(m_pQ8->GetFileBuffer()->bytes.empty());
  for (const SimLogEntry& e : m_Sim.Log()) EXPECT_NE(e.function, 0x14) << "no record was asked for";
}

// A port that cannot be had keeps its box, and the device log and the monitor say which device
// COM n is and why.
TEST_F(EngineTest, PortThatCannotBeOpenedIsNamedInTheLogAndTheMonitor) {
  gSetComPortPath(kTestComPort, "/dev/nonexistent-q8-port");
  CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
  ch->m_Kind = ChannelKind::kDirect;
  ch->m_ComPort = kTestComPort;
  ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
  EXPECT_EQ(Connect(), kFailed);
  const std::string reason = "Не удалось открыть СОМ17 (/dev/nonexistent-q8-port): " + gGetSystemErrorText(ENOENT);
  EXPECT_TRUE(m_Wnd.MonitorHas(reason));
  EXPECT_NE(gCp1251ToUtf8(DeviceLog()).find(reason), std::string::npos);
  const std::vector<RecordedBox> boxes = m_Wnd.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, "Последовательный порт не готов!Возможно, он занят другим приложением!");
}

TEST_F(EngineTest, DirectoryTimeOutFailsTheConnect) {
  Start(Link::Tcp, 1, 1);
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1, 0, 0x14});
  EXPECT_EQ(Connect(), kFailed);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
}


// ---- the device log ----

// The lines of one request are held until it ends, so that they cost one write; those of a failed
// attempt are in the file before the request goes out again, and a crash while the retry waits
// loses none of them.
TEST_F(EngineTest, FailedAttemptIsInTheLogBeforeTheRetryGoesOut) {
  Start(Link::Serial, 3, 1);
  m_Sim.AddFault({SimFaultKind::NoAnswer, 1});
  m_Sim.AddFault({SimFaultKind::HeldAnswer, 1});
  const size_t before = m_Wnd.ProcessTexts().size();
  m_pQ8->StartProcess(ProcessType::kConnect, nullptr);
  ASSERT_TRUE(m_Sim.WaitForHeldAnswer(30000));
  const std::string log = gCp1251ToUtf8(DeviceLog());
  const size_t lead = log.find("Чтение версии...\r\nЧтение параметра...\r\n");
  const size_t sent = log.find(" Out ->: ", lead);
  const size_t retry = log.find("Повтор 1\r\n", sent);
  EXPECT_NE(lead, std::string::npos) << log;
  EXPECT_NE(sent, std::string::npos) << log;
  EXPECT_NE(retry, std::string::npos) << log;
  m_Sim.ReleaseHeldAnswer();
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kOk);
}

// The window's line, logged while the worker holds the lines of a request, goes into the file in
// its place among them once the request ends.
TEST_F(EngineTest, WindowLineDuringARequestKeepsItsPlaceInTheLog) {
  Start(Link::Tcp, 2, 5);
  m_Sim.AddFault({SimFaultKind::HeldAnswer, 1});
  const size_t before = m_Wnd.ProcessTexts().size();
  m_pQ8->StartProcess(ProcessType::kConnect, nullptr);
  ASSERT_TRUE(m_Sim.WaitForHeldAnswer(30000));
  m_pQ8->InterruptProcess(InterruptType::kUser);
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kByUser);
  m_Sim.ReleaseHeldAnswer();
  const std::string log = gCp1251ToUtf8(DeviceLog());
  const size_t sent = log.find(" Out ->: ");
  const size_t asked = log.find("Вызвано прерывание процесса, тип 1\r\n", sent);
  const size_t seen = log.find("Получено прерывание процесса, тип 1, расходомер\r\n", asked);
  const size_t stopped = log.find("Выполнение прервано пользователем!\r\n", seen);
  EXPECT_NE(sent, std::string::npos) << log;
  EXPECT_NE(asked, std::string::npos) << log;
  EXPECT_NE(seen, std::string::npos) << log;
  EXPECT_NE(stopped, std::string::npos) << log;
}

// A box may wait long for the user: what led to it is in the file while it is shown.
TEST_F(EngineTest, BoxFindsItsLinesInTheLog) {
  Start(Link::Tcp, 1, 1);
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1});
  const std::string text = "Прибор не отвечает на запросы. Выполнено 1 попыток!";
  std::string logAtBox;
  m_Wnd.onBox = [&](const RecordedBox& box) {
    if (box.text == text) logAtBox = gCp1251ToUtf8(DeviceLog());
  };
  EXPECT_EQ(Connect(), kFailed);
  EXPECT_NE(logAtBox.find("Повтор 1\r\n" + text + "\r\n"), std::string::npos) << logAtBox;
}

// ---- owner operations ----

// The traffic line names the link by its kind; the worker idles unconnected meanwhile.
TEST_F(EngineTest, TrafficLinesNameTheLink) {
  ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
  CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
  ch->m_IpAddress = "192.168.1.1";
  ch->m_Port = 502;
  ch->m_ComPort = 3;
  ch->m_MapFile.m_MapNumber = 1;
  struct {
    ChannelKind kind;
    int tcp;
    const char* out;
    const char* in;
  } rows[] = {
      {ChannelKind::kDirect, 0, "(0007) COM3 Out", "(0007) COM3 In "},
      {ChannelKind::kModem, 0, "(0007) COM3 Out", "(0007) COM3 In "},
      {ChannelKind::kIp, 1, "(0007) TCP 192.168.1.1:00502 Out", "(0007) TCP 192.168.1.1:00502 In "},
      {ChannelKind::kIp, 0, "(0007) UDP 192.168.1.1:00502 Out", "(0007) UDP 192.168.1.1:00502 In "},
      {ChannelKind::kMap, 0, "(0007) MAP2 Out", "(0007) MAP2 In "},
      {ChannelKind::kUsb, 0, "(0007) USB3 Out", "(0007) USB3 In "},
  };
  BYTE frame[7] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5};
  for (const auto& r : rows) {
    ch->m_Kind = r.kind;
    ch->m_bTcp = r.tcp;
    EXPECT_EQ(m_pQ8->MyOnCharsTransmitted(frame, 7), 0);
    EXPECT_EQ(m_pQ8->MyOnCharsRecieved(frame, 7), 0);
    auto monitor = m_Wnd.Monitor();
    ASSERT_GE(monitor.size(), 2u);
    EXPECT_EQ(monitor[monitor.size() - 2].rfind(r.out, 0), 0u) << monitor[monitor.size() - 2];
    EXPECT_EQ(monitor.back().rfind(r.in, 0), 0u) << monitor.back();
    EXPECT_NE(monitor.back().find("01 03 00 00 00 0A C5 "), std::string::npos);
  }
  ch->m_Kind = static_cast<ChannelKind>(9);
  m_pQ8->MyOnCharsTransmitted(frame, 7);
  EXPECT_TRUE(m_Wnd.MonitorHas("Ошибка выполнения CQ8::MyOnCharsTransmitted!"));
  auto lamps = m_Wnd.LampTimers();
  EXPECT_NE(std::find(lamps.begin(), lamps.end(), kLampTimerDeviceTransmit), lamps.end());
  EXPECT_NE(std::find(lamps.begin(), lamps.end(), kLampTimerDeviceReceive), lamps.end());
}

TEST_F(EngineTest, ModesSwitchTheOutputs) {
  struct {
    int mode;
    int expected;  // every switch; -1: left as it was
  } rows[] = {{1, 0}, {5, -1}, {0, 1}, {2, 0}, {7, -1}};
  int last = 1;
  for (const auto& r : rows) {
    m_pQ8->SetMode(r.mode);
    int want = r.expected < 0 ? last : r.expected;
    EXPECT_EQ(m_pQ8->GetMode(), r.mode);
    for (int sw : {m_pQ8->m_bLogToFile.load(), m_pQ8->m_bLogToMonitor.load(), m_pQ8->m_bMessages.load(),
                   m_pQ8->m_bStatusTexts.load(), m_pQ8->m_bDeviceLabel.load()})
      EXPECT_EQ(sw, want) << r.mode;
    last = want;
  }
}

TEST_F(EngineTest, SilentModeShowsNothing) {
  m_Sim.SetRegister(0, 0x1702);
  m_Sim.AddFault({SimFaultKind::NoAnswer, 1});
  Start(Link::Tcp, 2, 1);
  m_pQ8->SetMode(1);
  m_pQ8->StartProcess(ProcessType::kConnect, nullptr);
  ASSERT_TRUE(m_Sim.WaitForLog(2, 30000));
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->m_bBusy == 0 && m_pQ8->m_ProcessType == 0; }));
  EXPECT_EQ(m_pQ8->ShowMessage("x", "y", MB_OK), 0);
  EXPECT_TRUE(m_Wnd.Boxes().empty());
  EXPECT_TRUE(m_Wnd.Monitor().empty());
  EXPECT_TRUE(m_Wnd.ProcessTexts().empty());
  EXPECT_TRUE(m_Wnd.DeviceLabels().empty());
  EXPECT_TRUE(m_Wnd.LampTimers().empty());
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 0);
}

// ---- the real keys: the token library and a USB key behind the HID layer ----

// The key's device: takes one message of report pieces and answers with the simulator's
// transform of it.
class CFakeHidKey : public CHidChannel {
 public:
  BOOL GetAttributes(WORD* vid, WORD* pid) override {
    *vid = CAccessKey::kVendorId;
    *pid = CAccessKey::kProductId;
    return TRUE;
  }
  std::string GetSerialNumber() override { return "K1"; }
  BOOL GetReportLengths(WORD* input, WORD* output) override {
    *input = *output = 64;
    return TRUE;
  }
  int WriteReport(const BYTE* report, size_t len) override {
    const BYTE n = report[2];
    m_Message.insert(m_Message.end(), report + 3, report + 3 + n);
    if (n < 61) {
      std::vector<BYTE> answer = m_Message;
      if (answer.size() == 16) gSimDefaultKeyTransform(answer.data());
      m_Answer.assign(64, 0);
      m_Answer[0] = 0x3F;
      m_Answer[1] = static_cast<BYTE>(answer.size() + 1);
      m_Answer[2] = static_cast<BYTE>(answer.size());
      std::copy(answer.begin(), answer.end(), m_Answer.begin() + 3);
      m_Message.clear();
    }
    return static_cast<int>(len);
  }
  int ReadReport(BYTE* buf, size_t room, int) override {
    if (m_Answer.empty()) return 0;
    size_t n = std::min(room, m_Answer.size());
    std::copy(m_Answer.begin(), m_Answer.begin() + static_cast<long>(n), buf);
    m_Answer.clear();
    return static_cast<int>(n);
  }

 private:
  std::vector<BYTE> m_Message;
  std::vector<BYTE> m_Answer;
};

class CFakeHidBackend : public CHidBackend {
 public:
  bool plugged = true;
  std::vector<HidDeviceInfo> Enumerate(WORD, WORD) override {
    if (!plugged) return {};
    HidDeviceInfo info;
    info.m_Path = "fake-key";
    info.m_VendorId = CAccessKey::kVendorId;
    info.m_ProductId = CAccessKey::kProductId;
    info.m_SerialNumber = "K1";
    info.m_Manufacturer = CAccessKey::kManufacturer;
    info.m_Product = CAccessKey::kProduct;
    return {info};
  }
  std::unique_ptr<CHidChannel> Open(const std::string&) override {
    return plugged ? std::make_unique<CFakeHidKey>() : nullptr;
  }
};

// The stand-in token library's encipherment with the key set 1 the tokens carry.
void StubTokenTransform(BYTE* block16) {
  for (int i = 0; i < 16; ++i) block16[i] = static_cast<BYTE>(block16[i] ^ (0x5A + 1 + i));
}

TEST_F(EngineTest, TokenLibraryAndUsbKeyRaiseTheKeyLevel) {
  CFakeHidBackend hid;
  struct {
    const char* name;
    bool token;
    bool usbPlugged;
    const char* result;
  } rows[] = {
      {"token", true, false, kOk},
      {"usb key", false, true, kOk},
      {"neither", false, false, kFailed},
  };
  m_pQ8->SetKeyAccess(gMakeDeviceKeyAccess(hid));
  Start();
  ASSERT_EQ(Connect(), kOk);
  WORD value = 10;
  for (const auto& r : rows) {
    m_Sim.SetAccessLevel(0);
    m_Sim.SetKeyTransform(r.token ? StubTokenTransform : gSimDefaultKeyTransform);
    m_Wnd.keySettings.tokenLibraryPath = r.token ? Q8_ETOKEN_STUB : "";
    hid.plugged = r.usbPlugged;
    m_Sim.SetRegister(500, 0);
    EXPECT_EQ(Write(34, 500, value), r.result) << r.name;
    EXPECT_EQ(m_Sim.Register(500), r.result == kOk ? value : 0) << r.name;
    ++value;
  }
  EXPECT_TRUE(BoxShown(kKeyNotFound));
}

// ---- closing ----

TEST_F(EngineTest, CloseWhileThePasswordPromptIsOpen) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Wnd.holdPasswordPrompt = true;
  EditValues values;
  values.SetRegister(410, 6);
  m_pQ8->WriteParam(nullptr, 29, values);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.PasswordPrompts() == 1; }));

  // The window's closing order: stop its calls, clear, interrupt, stop the worker.
  m_Wnd.BeginClosing();
  m_pQ8->ClearProcessQueue();
  m_pQ8->InterruptProcess(InterruptType::kUser);
  m_pQ8->StopWorker();
  EXPECT_TRUE(m_pQ8->WorkerStopped());
  EXPECT_TRUE(WritesTo(410).empty());
}

// Closing while the worker waits for an answer that never comes: the stop reaches the link's
// wait at once, and nothing more is asked of the meter.
TEST_F(EngineTest, CloseWhileWaitingForAnAnswer) {
  // The idle poll makes its first two passes at once and then waits out the period, so that the
  // meter hears nothing from it while the test looks.
  m_Wnd.tunes.ReadCurrentPeriod = 3600 * 1000;
  Start(Link::Tcp, 5, 30);
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= 2; }));
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1});
  m_Sim.ClearLog();
  m_pQ8->StartProcess(ProcessType::kReadInfo, nullptr);
  ASSERT_TRUE(m_Sim.WaitForLog(1, 30000));
  m_Wnd.BeginClosing();
  m_pQ8->ClearProcessQueue();
  m_pQ8->InterruptProcess(InterruptType::kUser);
  m_pQ8->StopWorker();
  EXPECT_TRUE(m_pQ8->WorkerStopped());
  // The request is not repeated; in the pause before the stop the idle poll may begin one read of
  // its own, which the stop ends as well.
  EXPECT_LE(m_Sim.Log().size(), 2u);
}

}  // namespace
