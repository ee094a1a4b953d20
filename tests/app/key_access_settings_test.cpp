// The electronic token's settings are read from the profile when the main window opens and reach
// the engine: the token library they name answers the meter's challenge with the key set they
// name, in the reader they name.

#include "app/key_access_settings.h"

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "res/ids.h"
#include "tools/meter-sim/meter_sim.h"
#include "window_test_support.h"

namespace {

constexpr const char* kKeyNotFound = "Электронный ключ не найден";
constexpr const char* kResultOk = "Операция успешно завершена!";
constexpr const char* kResultFailed = "Операция завершена НЕ успешно!";
const QString kKeys = QString::fromUtf8(kKeyAccessSection);

// The stand-in token library enciphers byte i with 0x5A + key set + i.
std::function<void(BYTE*)> StubTransform(int keySet) {
  return [keySet](BYTE* block) {
    for (int i = 0; i < 16; ++i) block[i] = static_cast<BYTE>(block[i] ^ (0x5A + keySet + i));
  };
}

class KeyAccessSettingsTest : public ::testing::Test {
 protected:
  CDlgMain& Open() {
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }
  void TearDown() override {
    if (m_pDlg) m_pDlg->close();
    m_pDlg.reset();
  }

  void Connect(CMeterSim& sim) {
    ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
    CTransmitChanel* ch = m_pDlg->m_Q8.GetTransmitChanel();
    ch->m_Kind = ChannelKind::kIp;
    ch->m_bTcp = 1;
    ch->m_Protocol = FrameProtocol::kModbusTcp;
    ch->m_IpAddress = "127.0.0.1";
    ch->m_Port = sim.Port();
    ch->m_Attempts = 2;
    ch->m_AnswerTimeout = 2;
    m_pDlg->m_Q8.SetNetAddress(sim.Address());
    m_pDlg->m_Q8.StartProcess(ProcessType::kConnect, nullptr);
    ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bConnected.load() == 1 && m_pDlg->m_Q8.m_bBusy.load() == 0; },
                         30000));
  }

  // "Режим выхода F1" needs the key level; the result text of the write.
  std::string WriteOutputMode(WORD value) {
    m_pDlg->SetProcessText(QString());
    m_pDlg->m_Q8.SetEditRegister(500, value);
    m_pDlg->m_Q8.WriteParam(nullptr, 34);
    std::string text;
    gWaitFor(
        [&] {
          text = m_pDlg->GetItemText(ids::IDC_PROCESS_TEXT).toStdString();
          return text == kResultOk || text == kResultFailed;
        },
        30000);
    return text;
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::unique_ptr<CDlgMain> m_pDlg;
};

TEST_F(KeyAccessSettingsTest, MissingValuesKeepTheEngineDefaults) {
  const KeyAccessSettings defaults;
  const KeyAccessSettings loaded = Open().GetKeyAccessSettings();
  EXPECT_EQ(loaded.tokenLibraryPath, defaults.tokenLibraryPath);
  EXPECT_EQ(loaded.tokenReaderName, defaults.tokenReaderName);
  EXPECT_EQ(loaded.tokenSecurityEnvironment, defaults.tokenSecurityEnvironment);
}

TEST_F(KeyAccessSettingsTest, StoredValuesAreReadAtStart) {
  CProfile::WriteString(kKeys, QStringLiteral("TokenLibrary"), QStringLiteral("/opt/token/libtoken.so"));
  CProfile::WriteString(kKeys, QStringLiteral("TokenReader"), QStringLiteral("Считыватель 2"));
  CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), 3);
  CDlgMain& dlg = Open();
  // A change after the start is not seen: the worker reads what was read then.
  CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), 4);
  const KeyAccessSettings loaded = dlg.GetKeyAccessSettings();
  EXPECT_EQ(loaded.tokenLibraryPath, "/opt/token/libtoken.so");
  EXPECT_EQ(loaded.tokenReaderName, "Считыватель 2");
  EXPECT_EQ(loaded.tokenSecurityEnvironment, 3);
}

// The token named by the profile raises the meter's level; a library that is not named, is not
// named by an absolute path, or a reader without the token gives no key.
TEST_F(KeyAccessSettingsTest, TokenOfTheProfileAnswersTheMeter) {
  struct {
    const char* name;
    QString library;
    QString reader;  // empty: not stored
    int keySet;      // -1: not stored
    bool raised;
  } rows[] = {
      {"the stored key set", QStringLiteral(Q8_ETOKEN_STUB), {}, 2, true},
      {"the default key set", QStringLiteral(Q8_ETOKEN_STUB), {}, -1, true},
      {"no library", {}, {}, -1, false},
      {"relative path", QStringLiteral("libetoken_stub.so"), {}, -1, false},
      {"another reader", QStringLiteral(Q8_ETOKEN_STUB), QStringLiteral("Другой считыватель"), -1, false},
  };
  WORD value = 1;
  for (const auto& r : rows) {
    QSettings(QStringLiteral("Norvik"), QStringLiteral("Q8Cfg")).clear();
    if (!r.library.isEmpty()) CProfile::WriteString(kKeys, QStringLiteral("TokenLibrary"), r.library);
    if (!r.reader.isEmpty()) CProfile::WriteString(kKeys, QStringLiteral("TokenReader"), r.reader);
    if (r.keySet >= 0) CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), r.keySet);
    m_Boxes.boxes.clear();
    CMeterSim sim;
    Open();
    Connect(sim);
    sim.SetAccessLevel(0);
    sim.SetRegister(500, 0);
    sim.SetKeyTransform(StubTransform(r.keySet >= 0 ? r.keySet : 1));
    EXPECT_EQ(WriteOutputMode(value), r.raised ? kResultOk : kResultFailed) << r.name;
    EXPECT_EQ(sim.Register(500), r.raised ? value : 0) << r.name;
    const bool notFound = !m_Boxes.boxes.empty() && m_Boxes.boxes.back().text == kKeyNotFound;
    EXPECT_EQ(notFound, !r.raised) << r.name;
    m_pDlg->close();
    m_pDlg.reset();
    ++value;
  }
}

}  // namespace
