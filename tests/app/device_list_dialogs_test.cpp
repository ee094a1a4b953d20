/*
 * Checks the device-list windows by driving them directly: the properties dialog of one node, the
 * list page of one connection kind, and the tabbed communications dialog that holds such pages.
 * Tests call OnInitDialog, button handlers or simulated keys and clicks themselves instead of
 * running a modal loop. What a window shows is then compared with what its ObjectRecord or the
 * shared CObjectList stores. The list pages and the communications dialog work on the fixture's
 * own list through a pointer, so edits are visible there straight away.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/dlg_communications.h"
#include "app/dlg_object_list.h"
#include "app/dlg_object_properties.h"
#include "app/ip_address_ctrl.h"
#include "app/profile.h"
#include "res/ids.h"
#include "window_test_support.h"

namespace {

using namespace ids;

// The first four of the 32 entries are set, so the port box offers four ports, and its index 2
// stands for COM port 3.
BYTE g_Ports[32] = {1, 1, 1, 1};

// kind: the code of a connection kind.
ObjectRecord node(int kind, const char* name) {
  // The tests use kind 0 for a direct connection, 1 for a modem and 2 for IP; kind 3 has none of
  // the connection controls tested here.
  ObjectRecord r;
  gInitObjectRecord(r, static_cast<ChannelKind>(kind), g_Ports, 32);
  gSetObjectText(r.Name, name);
  return r;
}

// Gives the stored order across all kinds. Compare with rows, which reads what one page shows of
// its own kind.
std::vector<std::string> names(const CObjectList& list) {
  std::vector<std::string> out;
  for (const ObjectRecord& r : list.m_Records) out.push_back(gObjectText(r.Name));
  return out;
}

// Column 1 holds the node's name; column 0 holds its row number, counted from 1.
std::vector<std::string> rows(const CDlgObjectList& page) {
  std::vector<std::string> out;
  for (int i = 0; i < page.List()->topLevelItemCount(); ++i) out.push_back(page.List()->topLevelItem(i)->text(1).toStdString());
  return out;
}

// The dialog is declared last, so it is destroyed first, while the scratch folder and the box
// recorder still exist.
class PropertiesTest : public ::testing::Test {
 protected:
  // The record must be in place before OnInitDialog, which fills the controls from it. Calling
  // Open again destroys the previous dialog, so references and control pointers taken from it must
  // not be used afterwards.
  CDlgObjectProperties& Open(const ObjectRecord& r) {
    m_pDlg = std::make_unique<CDlgObjectProperties>(nullptr, g_Ports, 32);
    m_pDlg->m_Record = r;
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }
  // Finds a control by the object name made from its id. The result is null if the name or the
  // type T does not match, and callers use it unchecked.
  template <class T>
  T* Control(int id) {
    return m_pDlg->findChild<T*>(gIdName(id));
  }
  // Sends the text key by key, so each character is accepted or refused on its own, unlike
  // setText, which replaces the whole text at once.
  void Type(int id, const QString& text) {
    QLineEdit* e = Control<QLineEdit>(id);
    e->clear();
    QTest::keyClicks(e, text);
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::unique_ptr<CDlgObjectProperties> m_pDlg;
};

}  // namespace

// Each field keeps what its record can hold: a byte, a port, 63 characters of text.
TEST_F(PropertiesTest, TypedNumbersStayWithinTheirFields) {
  // One dialog serves all rows; Type empties the field first, so a row does not depend on the one
  // before.
  CDlgObjectProperties& dlg = Open(node(2, "n"));
  struct {
    int id;
    const char* typed;
    const char* shown;
    int stored;
    const char* field;
  } rows[] = {
      {IDC_OBJ_NET_ADDRESS, "300", "30", 30, "NetAddress"}, {IDC_OBJ_NET_ADDRESS, "255", "255", 255, "NetAddress"},
      {IDC_OBJ_NET_ADDRESS, "", "", 0, "NetAddress"},       {IDC_OBJ_TIMEOUT, "2a5", "25", 25, "Timeout"},
      {IDC_OBJ_TIMEOUT, "1234", "123", 123, "Timeout"},     {IDC_OBJ_TIMEOUT, "999", "99", 99, "Timeout"},
      {IDC_OBJ_TIMEOUT, "", "", 0, "Timeout"},              {IDC_OBJ_RETRIES, "256", "25", 25, "Retries"},
      {IDC_OBJ_RETRIES, "7", "7", 7, "Retries"},            {IDC_OBJ_IP_PORT, "70000", "7000", 7000, "IpPort"},
      {IDC_OBJ_IP_PORT, "65535", "65535", 65535, "IpPort"}, {IDC_OBJ_IP_PORT, "123456", "12345", 12345, "IpPort"},
      {IDC_OBJ_IP_PORT, "", "", 0, "IpPort"},
  };
  // A refused key leaves the earlier digits standing. For "300" in a byte field, 3 and 30 fit and
  // the last 0 would make 300, so 30 stays. For port "70000", 7000 stays because 70000 is above
  // 65535. An emptied field stores 0.
  for (const auto& r : rows) {
    Type(r.id, QString::fromUtf8(r.typed));
    EXPECT_EQ(Control<QLineEdit>(r.id)->text().toStdString(), r.shown) << r.field << " " << r.typed;
    const ObjectRecord& rec = dlg.m_Record;
    // The last branch takes the port for every remaining id, so a row for another field needs its
    // own branch here.
    const long long stored = r.id == IDC_OBJ_NET_ADDRESS ? rec.NetAddress
                             : r.id == IDC_OBJ_TIMEOUT   ? rec.Timeout
                             : r.id == IDC_OBJ_RETRIES   ? rec.Retries
                                                         : rec.IpPort;
    EXPECT_EQ(stored, r.stored) << r.field << " " << r.typed;
  }
  gSaveScreenshot(&dlg, "node_properties_ip");
}

// The name is 70 letters long, seven over the limit. The 63 that remain are compared as UTF-8,
// where this letter takes two bytes, so the limit has to count characters and not UTF-8 bytes.
TEST_F(PropertiesTest, TextsAreCutTo63Characters) {
  CDlgObjectProperties& dlg = Open(node(0, "n"));
  const QString longName = QString(70, QChar(0x0416));  // a Cyrillic letter: one byte on disk
  Control<QLineEdit>(IDC_OBJ_NAME)->setText(longName);
  EXPECT_EQ(Control<QLineEdit>(IDC_OBJ_NAME)->text(), longName.left(63));
  EXPECT_EQ(gObjectText(dlg.m_Record.Name), longName.left(63).toStdString());
  Control<QLineEdit>(IDC_OBJ_NOTE)->setText(QStringLiteral("заметка"));
  EXPECT_EQ(gObjectText(dlg.m_Record.Note), "заметка");
}

// Only dial characters stand in the number, typed or pasted.
TEST_F(PropertiesTest, PhoneKeepsDialCharactersOnly) {
  // Kind 1 is the one whose dialog shows the phone field.
  CDlgObjectProperties& dlg = Open(node(1, "m"));
  struct {
    const char* text;
    const char* kept;
  } rows[] = {{"8 (495) 123", "8495123"}, {"+7,W9w1", "+7,W9w1"}, {"abc", ""}, {"9-9", "99"}};
  for (const auto& r : rows) {
    Type(IDC_OBJ_PHONE, QString::fromUtf8(r.text));
    EXPECT_EQ(Control<QLineEdit>(IDC_OBJ_PHONE)->text().toStdString(), r.kept) << r.text;
    EXPECT_EQ(gObjectText(dlg.m_Record.Phone), r.kept) << r.text;
    // QLineEdit's setText does not consult a validator, so a raw text such as "8 (495) 123" is
    // stored as "8495123" only if the filter also runs on text changes.
    Control<QLineEdit>(IDC_OBJ_PHONE)->setText(QString::fromUtf8(r.text));  // pasted at once
    EXPECT_EQ(gObjectText(dlg.m_Record.Phone), r.kept) << "pasted " << r.text;
  }
}

TEST_F(PropertiesTest, ControlsOfTheRecordsKindOnly) {
  // Holds the controls that depend on the kind. The last two, IDC_OBJ_PROTOCOL and
  // IDC_OBJ_ADDRESS, stand in no row below, so they are expected to be hidden for all four kinds.
  const std::vector<int> all = {IDC_OBJ_COM_PORT, IDC_OBJ_BAUD,    IDC_OBJ_USB_LIN,    IDC_OBJ_PHONE,
                                IDC_OBJ_IP_ADDRESS, IDC_OBJ_IP_PORT, IDC_OBJ_IP_PROTOCOL, IDC_OBJ_PROTOCOL,
                                IDC_OBJ_ADDRESS};
  struct {
    int kind;
    std::vector<int> shown;
  } rows[] = {{0, {IDC_OBJ_COM_PORT, IDC_OBJ_BAUD, IDC_OBJ_USB_LIN}},
              {1, {IDC_OBJ_COM_PORT, IDC_OBJ_BAUD, IDC_OBJ_PHONE}},
              {2, {IDC_OBJ_IP_ADDRESS, IDC_OBJ_IP_PORT, IDC_OBJ_IP_PROTOCOL}},
              {3, {}}};
  for (const auto& r : rows) {
    CDlgObjectProperties& dlg = Open(node(r.kind, "k"));
    for (int id : all) {
      const bool expected = std::find(r.shown.begin(), r.shown.end(), id) != r.shown.end();
      // isVisibleTo asks whether the control itself is hidden within the dialog, so the answer
      // does not depend on the dialog being on screen.
      EXPECT_EQ(m_pDlg->findChild<QWidget*>(gIdName(id))->isVisibleTo(&dlg), expected) << r.kind << " " << id;
    }
    if (r.kind == 1) gSaveScreenshot(&dlg, "node_properties_modem");
  }
}

TEST_F(PropertiesTest, FieldsShowTheRecordAndWriteItBack) {
  ObjectRecord r = node(2, "ip");
  gSetObjectText(r.IpAddress, "10.1.2.3");
  r.IpPort = 15020;
  r.IpProtocol = 0;
  // Filling the controls sets off their change handlers, which write to the record. The copy shows
  // whether that round trip altered a value.
  const ObjectRecord before = r;
  CDlgObjectProperties& dlg = Open(r);
  EXPECT_EQ(dlg.m_Record, before);  // filling stores the same values again
  auto* ip = Control<CIpAddressCtrl>(IDC_OBJ_IP_ADDRESS);
  EXPECT_EQ(ip->GetDottedText(), "10.1.2.3");
  EXPECT_EQ(Control<QComboBox>(IDC_OBJ_IP_PROTOCOL)->currentText().toStdString(), "UDP");
  // Fields count from 0, so this is the last number. Changing one number rewrites the whole dotted
  // text in the record.
  ip->Field(3)->setText(QStringLiteral("4"));
  EXPECT_EQ(gObjectText(dlg.m_Record.IpAddress), "10.1.2.4");
  Control<QComboBox>(IDC_OBJ_IP_PROTOCOL)->setCurrentIndex(1);
  EXPECT_EQ(dlg.m_Record.IpProtocol, 1u);
}

// The address is typed as into the desktop's address fields: each key goes where the focus is,
// "." and a full number move on, Backspace in an empty number goes back ("<" below).
TEST_F(PropertiesTest, TypedAddressIsTheAddressStored) {
  struct {
    const char* keys;
    const char* stored;
  } rows[] = {
      {"10.0.0.5", "10.0.0.5"},
      {"127.0.0.1", "127.0.0.1"},
      {"192168001010", "192.168.1.10"},    // a full number moves on by itself
      {"300.1.2.3", "30.1.2.3"},           // the digit that would pass 255 is refused
      {"256.255.9", "25.255.9.1"},
      {"255.255.255.0", "255.255.255.0"},  // the point after a full number that moved on is taken
      {"10.<.5", "10.5.1.1"},              // "." on an emptied number stays there
      {"10.<<1.2.3.4", "101.2.3.4"},      // Backspace clears the selected number, then goes back
      {"1,2,3,4", "1.2.3.4"},              // the keypad's point under a decimal-comma layout
  };
  for (const auto& r : rows) {
    ObjectRecord rec = node(2, "ip");
    gSetObjectText(rec.IpAddress, "192.168.1.1");
    CDlgObjectProperties& dlg = Open(rec);
    dlg.activateWindow();
    // Keyboard focus moves between the fields reliably only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* ip = Control<CIpAddressCtrl>(IDC_OBJ_IP_ADDRESS);
    ip->Field(0)->setFocus();
    ip->Field(0)->selectAll();
    for (const char* k = r.keys; *k != 0; ++k) {
      // The focus is read again for each key because the control moves it between numbers; keys
      // sent to a fixed field would all land in one number.
      QWidget* focused = dlg.focusWidget();
      if (*k == '<')
        QTest::keyClick(focused, Qt::Key_Backspace);
      else
        QTest::keyClick(focused, *k);
    }
    EXPECT_EQ(gObjectText(dlg.m_Record.IpAddress), r.stored) << r.keys;
    EXPECT_EQ(ip->GetDottedText(), r.stored) << r.keys;
  }
}

// A paste is taken whole or not at all: a dotted address of four numbers fills the control
// whichever number it lands in, a number the field can hold goes into that field, and anything else
// leaves every number as it was. Each row pastes into the control showing 192.168.1.1.
TEST_F(PropertiesTest, PastedAddressIsTakenWholeOrNotAtAll) {
  // The ways a user can paste into a line edit. Each must reach the same check, or a dotted
  // address could end up inside a single number.
  enum class Route { kCtrlV, kShiftInsert, kMenu };
  struct {
    const char* clipboard;
    int field;
    bool selected;  // the field's text selected first, else the caret at its end
    Route route;
    const char* stored;
  } rows[] = {
      {"10.20.30.40", 0, true, Route::kCtrlV, "10.20.30.40"},
      {"10.20.30.40", 2, false, Route::kCtrlV, "10.20.30.40"},  // not "110.20.30.40" in one field
      {" 127.0.0.1\n", 3, true, Route::kShiftInsert, "127.0.0.1"},
      {"255.255.255.255", 1, true, Route::kMenu, "255.255.255.255"},
      {"010.000.001.002", 0, true, Route::kCtrlV, "10.0.1.2"},
      {"7", 3, true, Route::kCtrlV, "192.168.1.7"},
      {"5", 2, false, Route::kMenu, "192.168.15.1"},
      // Refused whole: the numbers stay as they were.
      {"300.1.1.1", 0, true, Route::kCtrlV, "192.168.1.1"},
      {"10.0.0.256", 0, true, Route::kMenu, "192.168.1.1"},
      {"10.0.0", 0, true, Route::kCtrlV, "192.168.1.1"},
      {"7.8", 2, true, Route::kCtrlV, "192.168.1.1"},
      {"1.2.3.4.5", 0, true, Route::kShiftInsert, "192.168.1.1"},
      {"10.0.0.1x", 0, true, Route::kCtrlV, "192.168.1.1"},
      {"10,0,0,1", 0, true, Route::kCtrlV, "192.168.1.1"},
      {"1234.1.1.1", 0, true, Route::kCtrlV, "192.168.1.1"},
      {"25a", 3, true, Route::kCtrlV, "192.168.1.1"},
      {"300", 3, true, Route::kMenu, "192.168.1.1"},
      {"9", 0, false, Route::kCtrlV, "192.168.1.1"},  // 1929
  };
  // A number is judged by the text the field would hold after the paste. With the caret at the end
  // of 1, pasting 5 gives 15, which fits; 9 after 192 gives 1929, which is refused.
  for (const auto& r : rows) {
    ObjectRecord rec = node(2, "ip");
    gSetObjectText(rec.IpAddress, "192.168.1.1");
    CDlgObjectProperties& dlg = Open(rec);
    auto* ip = Control<CIpAddressCtrl>(IDC_OBJ_IP_ADDRESS);
    QLineEdit* field = ip->Field(r.field);
    field->setFocus();
    if (r.selected)
      field->selectAll();
    else
      field->end(false);
    QApplication::clipboard()->setText(QString::fromUtf8(r.clipboard));
    if (r.route == Route::kCtrlV) {
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else if (r.route == Route::kShiftInsert) {
      QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
      // The menu opens as a popup without blocking, so sendEvent returns and the menu can be found
      // as the active popup.
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(field, &click);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << r.clipboard << ": the field's menu";
      QAction* paste = nullptr;
      // The entry is matched by the start of its translated text, since Qt may add the shortcut
      // after it.
      for (QAction* a : menu->actions())
        if (a->text().startsWith(QLineEdit::tr("&Paste"))) paste = a;
      ASSERT_NE(paste, nullptr) << r.clipboard;
      paste->trigger();
      // Triggering the action from code does not close the menu, which would otherwise still be
      // the active popup in the next row.
      menu->close();
    }
    EXPECT_EQ(ip->GetDottedText(), r.stored) << r.clipboard << " into number " << r.field;
    EXPECT_EQ(gObjectText(dlg.m_Record.IpAddress), r.stored) << r.clipboard << " into number " << r.field;
  }
}

// A stored port or speed that the boxes do not offer leaves them without a selection and must
// survive in the record. Merely opening the dialog must not replace port 9 or speed 12345.
TEST_F(PropertiesTest, SerialRecordPortsAndTheAdapterFlag) {
  ObjectRecord r = node(0, "d");
  r.ComPort = 9;  // not among the present ports
  r.BaudRate = 12345;
  r.Flags = 0x10;
  CDlgObjectProperties& dlg = Open(r);
  EXPECT_EQ(Control<QComboBox>(IDC_OBJ_COM_PORT)->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(IDC_OBJ_BAUD)->currentIndex(), -1);
  EXPECT_EQ(dlg.m_Record.ComPort, 9);
  EXPECT_EQ(dlg.m_Record.BaudRate, 12345u);
  EXPECT_EQ(Control<QComboBox>(IDC_OBJ_COM_PORT)->count(), 4);
  // Index 2 is the third present port, so 3 is stored: the record keeps port numbers counted from
  // 1, not box indexes.
  Control<QComboBox>(IDC_OBJ_COM_PORT)->setCurrentIndex(2);
  Control<QComboBox>(IDC_OBJ_BAUD)->setCurrentIndex(9);
  EXPECT_EQ(dlg.m_Record.ComPort, 3);
  EXPECT_EQ(dlg.m_Record.BaudRate, 115200u);
  Control<QCheckBox>(IDC_OBJ_USB_LIN)->setChecked(true);
  EXPECT_EQ(dlg.m_Record.Flags, 0x10u);  // only OK takes the box
  // accept sets the lowest flag bit from the check box and keeps the others: 0x10 becomes 0x11.
  dlg.accept();
  EXPECT_EQ(dlg.m_Record.Flags, 0x11u);
}

// The node lists edit the device list in place.
class NodeListTest : public ::testing::Test {
 protected:
  // The modem node B stands between two direct nodes, so a direct page's rows differ from the
  // record indexes: row 1 is record 2.
  void SetUp() override { m_List.m_Records = {node(0, "A"), node(1, "B"), node(0, "C")}; }
  std::unique_ptr<CDlgObjectList> Page(int kind, int row = 0) {
    auto page = std::make_unique<CDlgObjectList>(nullptr, &m_List, g_Ports, 32, static_cast<ChannelKind>(kind), row);
    // The hook stands in for running the modal dialog. It reads m_EditName and m_nAnswer when
    // called, so a test can change them after making the page. It captures the fixture, so the
    // page must not outlive it.
    page->m_RunProperties = [this](CDlgObjectProperties& dlg) {
      dlg.OnInitDialog();
      if (m_EditName != nullptr) dlg.findChild<QLineEdit*>(gIdName(IDC_OBJ_NAME))->setText(QString::fromUtf8(m_EditName));
      return m_nAnswer;
    };
    return page;
  }

  CObjectList m_List;
  const char* m_EditName = nullptr;
  int m_nAnswer = IDOK;
};

// Moving C up takes it past B to just before A, giving C, A, B. Moving it down again puts it right
// after A, giving A, C, B. The selection follows the moved node, and the kind 1 page still shows B
// alone.
TEST_F(NodeListTest, MovesKeepOtherKindsInPlace) {
  auto direct = Page(0, 1);
  EXPECT_EQ(rows(*direct), (std::vector<std::string>{"A", "C"}));
  direct->OnMoveUp();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(rows(*direct), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(direct->m_nCurRow, 0);
  EXPECT_EQ(direct->List()->currentItem()->text(1).toStdString(), "C");
  EXPECT_EQ(rows(*Page(1)), std::vector<std::string>{"B"});
  direct->OnMoveUp();  // row 0 goes nowhere
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"C", "A", "B"}));
  direct->OnMoveDown();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(direct->m_nCurRow, 1);
  direct->OnMoveDown();  // the last row goes nowhere
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(direct->List()->topLevelItem(1)->text(0).toStdString(), "2");
}

// Deleting the last row, 2, selects the new last row, 1. Deleting row 0 of x and y leaves the
// selection at 0, where y now stands.
TEST_F(NodeListTest, DeleteSelectsTheRowThatTakesItsPlace) {
  m_List.m_Records = {node(2, "x"), node(2, "y"), node(2, "z")};
  auto page = Page(2, 2);
  page->OnDelete();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(page->m_nCurRow, 1);
  // The handlers act on m_nCurRow, so setting it picks the node without a click in the tree.
  page->m_nCurRow = 0;
  page->OnDelete();
  EXPECT_EQ(rows(*page), std::vector<std::string>{"y"});
  EXPECT_EQ(page->m_nCurRow, 0);
  page->OnDelete();
  EXPECT_TRUE(m_List.m_Records.empty());
  EXPECT_EQ(page->List()->topLevelItemCount(), 0);
}

// The list holds no node of kind 2, so row 0 does not exist on this page, and nodes of the other
// kinds must stay untouched.
TEST_F(NodeListTest, EmptyPageIgnoresEveryButton) {
  auto page = Page(2);
  page->OnDelete();
  page->OnMoveUp();
  page->OnMoveDown();
  page->OnProperties(0);
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(page->List()->columnCount(), 5);
  EXPECT_EQ(page->List()->headerItem()->text(3).toStdString(), "СН");
}

// The name is typed before the answer is given, so a cancelled dialog has changes to discard, both
// for a new node and for an existing one.
TEST_F(NodeListTest, AddAndEditThroughTheProperties) {
  auto page = Page(0);
  m_nAnswer = IDCANCEL;
  m_EditName = "нет";
  page->OnAdd();
  page->OnProperties(0);
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "B", "C"}));
  m_nAnswer = IDOK;
  m_EditName = "D";
  page->OnAdd();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(m_List.m_Records[3].ConnectionType, ChannelKind::kDirect);
  // D is record 3 of the whole list but row 2 of the direct page, because B is not shown there.
  EXPECT_EQ(page->m_nCurRow, 2);
  EXPECT_EQ(page->List()->topLevelItem(2)->text(0).toStdString(), "3");
  m_EditName = "E";
  // Row 1 of the page is C, record 2 of the list. Taking the row for a record index would
  // overwrite B instead.
  page->m_nCurRow = 1;
  page->OnProperties(1);
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "B", "E", "D"}));
  EXPECT_EQ(rows(*page), (std::vector<std::string>{"A", "E", "D"}));
}

// The dialog holds a pointer to m_List, which is declared before it and so outlives it.
class CommunicationsTest : public ::testing::Test {
 protected:
  CDlgCommunications& Open() {
    m_pDlg = std::make_unique<CDlgCommunications>(nullptr, &m_List, g_Ports, 32);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }
  // The default of -9 is no tab number, so a value that was never written cannot pass for a stored
  // tab.
  int StoredConnectType() { return CProfile::GetInt(QString::fromUtf8(kBaseSection), QStringLiteral("ConnectType"), -9); }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  CObjectList m_List;
  std::unique_ptr<CDlgCommunications> m_pDlg;
};

// Stored kinds 0 to 2 pick their own tab, the other numbers tried pick the IP tab, and a missing
// value picks the first. The row without a value must come first, as a written value stays in the
// profile for later rows.
TEST_F(CommunicationsTest, StoredKindPicksTheTab) {
  struct {
    int stored;  // -100: none
    int tab;
  } rows[] = {{-100, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
  for (const auto& r : rows) {
    if (r.stored != -100) CProfile::WriteInt(QString::fromUtf8(kBaseSection), QStringLiteral("ConnectType"), r.stored);
    CDlgCommunications& dlg = Open();
    EXPECT_EQ(dlg.m_nCurTab, r.tab) << r.stored;
    EXPECT_EQ(dlg.Tabs()->currentIndex(), r.tab) << r.stored;
  }
  EXPECT_EQ(m_pDlg->Tabs()->tabText(0).toStdString(), "Прямое");
  EXPECT_EQ(m_pDlg->Tabs()->tabText(2).toStdString(), "IP сеть");
}

// The tab is stored when it changes, not on OK, so closing with reject does not bring the old one
// back.
TEST_F(CommunicationsTest, SwitchingTabsIsRememberedAtOnce) {
  CDlgCommunications& dlg = Open();
  dlg.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(StoredConnectType(), 1);
  dlg.reject();
  EXPECT_EQ(StoredConnectType(), 1);
}

TEST_F(CommunicationsTest, OkNeedsANodeAndHandsBackACopy) {
  m_List.m_Records = {node(0, "A"), node(2, "ip1"), node(2, "ip2")};
  // Gives the record a value in a reserved field, so the comparison with m_Result below also
  // covers that field.
  m_List.m_Records[2].Reserved5 = 0x42;
  CProfile::WriteInt(QString::fromUtf8(kBaseSection), QStringLiteral("ConnectType"), 1);
  CDlgCommunications& dlg = Open();
  dlg.accept();  // the modem tab has no nodes
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Не задан ни один узел учета!");
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация");
  EXPECT_TRUE(dlg.isVisible());
  dlg.Tabs()->setCurrentIndex(2);
  // -1 stands for no selected row, though the IP tab does have nodes.
  dlg.Page(2)->m_nCurRow = -1;
  dlg.accept();  // nothing selected: nothing to connect to
  ASSERT_EQ(m_Boxes.boxes.size(), 2u);
  EXPECT_EQ(m_Boxes.boxes[1].caption, "Информация");
  EXPECT_TRUE(dlg.isVisible());
  gSaveScreenshot(&dlg, "device_list");
  QApplication::processEvents();
  QTreeWidget* list = dlg.Page(2)->List();
  // The rectangle is in the coordinates of the list's viewport, which is also where the mouse
  // events have to be sent.
  const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(dlg.Page(2)->m_nCurRow, 1);
  // A double click on a node works as OK. The chosen row 1 of the IP tab is record 2 of the list,
  // and m_Rows keeps the row under the tab's index.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_Result, m_List.m_Records[2]);
  EXPECT_EQ(dlg.m_Rows[2], 1);
}

// No kind is stored, so the direct tab is open. Up moves C before A and the selection goes with it
// to row 0, so Delete then removes C and not A. The IP node is not touched by either button.
TEST_F(CommunicationsTest, ButtonsActOnTheCurrentTab) {
  m_List.m_Records = {node(0, "A"), node(2, "ip1"), node(0, "C")};
  CDlgCommunications& dlg = Open();
  dlg.Page(0)->m_nCurRow = 1;
  dlg.findChild<QPushButton*>(gIdName(IDC_COMM_UP))->click();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"C", "A", "ip1"}));
  dlg.findChild<QPushButton*>(gIdName(IDC_COMM_DELETE))->click();
  EXPECT_EQ(names(m_List), (std::vector<std::string>{"A", "ip1"}));
}
