#pragma once

// What the tests of the readings, calibration and debug pages and of the register-setting window
// share: a main window in a scratch program folder, connected to the meter simulator over loopback
// TCP, and a tree item that hands a page its main window the way the section tree does.

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/q8cfg_app.h"
#include "app/window_test_support.h"
#include "common/encoding.h"
#include "res/ids.h"
#include "sim_connection.h"
#include "tools/meter-sim/meter_sim.h"

inline constexpr int kConnectedLongMs = 30000;

// The main window of these tests: it answers the engine's question about the debug page with what
// a test set, hands its worker notifications also to a page the test made itself (the window's own
// section table makes only the information and readings pages), and gives the engine settings of
// the test's choosing.
class CTestMain : public CDlgMain {
 public:
  DebugPageInfo GetDebugPageInfo() override {
    std::lock_guard<std::mutex> lock(m_TestLock);
    return m_Debug;
  }
  void SetDebugPageInfo(const DebugPageInfo& info) {
    std::lock_guard<std::mutex> lock(m_TestLock);
    m_Debug = info;
  }
  TunesSnapshot GetTunesSettings() override {
    std::lock_guard<std::mutex> lock(m_TestLock);
    return m_bOwnTunes ? m_Tunes : CDlgMain::GetTunesSettings();
  }
  void SetTunes(const TunesSnapshot& tunes) {
    std::lock_guard<std::mutex> lock(m_TestLock);
    m_Tunes = tunes;
    m_bOwnTunes = true;
  }
  // Set on the window thread before the worker runs.
  void SetExtraPage(CPageProperties* page) { m_pExtraPage = page; }

  void NotifyPages() override {
    CDlgMain::NotifyPages();
    ToExtraPage(&CPageProperties::OnRefreshRequest);
  }
  void SendKalibrStep() override {
    CDlgMain::SendKalibrStep();
    ToExtraPage(&CPageProperties::OnKalibrStep);
  }

 private:
  void ToExtraPage(int (CPageProperties::*handler)()) {
    Bridge().Call(
        [this, handler] {
          if (m_pExtraPage != nullptr) (m_pExtraPage->*handler)();
          return 0;
        },
        0);
  }

  std::mutex m_TestLock;
  DebugPageInfo m_Debug;
  TunesSnapshot m_Tunes;
  bool m_bOwnTunes = false;
  CPageProperties* m_pExtraPage = nullptr;
};

class ConnectedMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sim.SetReadingsFrozen(true);
    ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
  }

  void TearDown() override {
    if (m_pDlg) {
      Disconnect();
      m_pDlg->close();
    }
    m_pDlg.reset();
  }

  // Writes a text file beside the program before the window reads it, in the files' encoding.
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(m_Folder.Path(name), std::ios::binary) << gUtf8ToCp1251(text);
  }

  CTestMain& Open() {
    m_pDlg = std::make_unique<CTestMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->resize(900, 600);
    m_pDlg->show();
    QApplication::processEvents();
    m_Item.m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
    return *m_pDlg;
  }

  bool Idle() { return gEngineIdle(*m_pDlg); }

  void Connect() {
    ASSERT_TRUE(gConnectToSim(*m_pDlg, m_Sim, nullptr, kConnectedLongMs));
  }

  void Disconnect() {
    gDisconnectFromSim(*m_pDlg, kConnectedLongMs);
  }

  // Writes (function 16) that the meter received from reg on with count registers.
  int WritesAt(WORD reg, WORD count) {
    int n = 0;
    for (const SimLogEntry& e : m_Sim.Log())
      if (e.function == 0x10 && e.start == reg && e.quantity == count) ++n;
    return n;
  }
  // Reads (function 3 or 4) that covered reg.
  int ReadsCovering(WORD reg) {
    int n = 0;
    for (const SimLogEntry& e : m_Sim.Log())
      if ((e.function == 0x03 || e.function == 0x04) && e.start <= reg && reg < e.start + e.quantity) ++n;
    return n;
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  CMeterSim m_Sim;
  std::unique_ptr<CTestMain> m_pDlg;
  PageTreeItem m_Item;
};
