#pragma once

// "Список приборов": one tab of nodes per connection kind the user can choose, buttons to add,
// delete, move and edit them, and OK to pick the selected node. The kind shown last is kept as
// "ConnectType" for the automatic choice.

#include <array>
#include <iterator>

#include <QDialog>

#include "app/object_list.h"

class CDlgObjectList;
class QTabWidget;

inline constexpr const char* kBaseSection = "Settings\\Screen\\Base";
inline constexpr const char* kConnectTypeEntry = "ConnectType";
// The connection kinds the user can choose, one tab each, in tab order.
inline constexpr ChannelKind kCommunicationKinds[] = {ChannelKind::kDirect, ChannelKind::kModem, ChannelKind::kIp};
constexpr int kCommunicationTabs = static_cast<int>(std::size(kCommunicationKinds));

// "ConnectType" as both the dialog and the automatic choice read it: 0 and 1 stand, anything
// else is 2.
ChannelKind gConnectTypeOf(int stored);

class CDlgCommunications : public QDialog {
  Q_OBJECT

 public:
  CDlgCommunications(QWidget* parent, CObjectList* list, const BYTE* ports, int portCount);

  BOOL OnInitDialog();
  int DoModal();
  void ShowTab(int index);
  void DoOK() { accept(); }
  CDlgObjectList* Page(int i) const { return m_Pages[static_cast<size_t>(i)]; }
  QTabWidget* Tabs() const { return m_pTabs; }

  std::array<int, kCommunicationTabs> m_Rows{};
  int m_nCurTab = 0;
  ObjectRecord m_Result{};

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnTabChanged(int index);
  void SavePlacement();

  CObjectList* m_pObjects;
  const BYTE* m_pPorts;
  int m_nPortCount;
  QTabWidget* m_pTabs = nullptr;
  std::array<CDlgObjectList*, kCommunicationTabs> m_Pages{};
  bool m_bInitialized = false;
  bool m_bPlacementRestored = false;
  int m_nMoves = 0;
};
