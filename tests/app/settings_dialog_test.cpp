/*
 * Drives the settings dialog base through a small subclass, with page class records whose
 * factories make a counting page, a plain widget or nothing. The counting page reports through
 * globals how often it was made and asked to leave, and g_Refuse sets its answer. The fixture
 * resets these globals before each test, because they outlive any one dialog.
 */
#include "app/settings_dialog.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/color_label.h"
#include "app/page_class.h"
#include "app/page_properties.h"
#include "app/profile.h"
#include "app/splitter_bar.h"
#include "window_test_support.h"

namespace {

int g_Created = 0;
int g_CanLeaveAsked = 0;
bool g_Refuse = false;

class CCountingPage : public CPageProperties {
 public:
  CCountingPage() { ++g_Created; }
  BOOL CanLeave() override {
    ++g_CanLeaveAsked;
    return g_Refuse ? FALSE : TRUE;
  }
};

QWidget* createCounting() { return new CCountingPage; }
QWidget* createPlainWidget() { return new QWidget; }
QWidget* createNothing() { return nullptr; }

// Each record gives a name, a base record and a factory. The base pointers form the chain that
// lookups by derivation follow: kDerived leads to kCounting and on to CPageProperties, while
// kPlain has no base at all.
const CPageClass kCounting = {"CTestCountingPage", &CPageProperties::classCPageProperties, createCounting};
const CPageClass kDerived = {"CTestDerivedPage", &kCounting, createCounting};
const CPageClass kPlain = {"CTestPlainWidget", nullptr, createPlainWidget};
const CPageClass kBroken = {"CTestBrokenPage", &CPageProperties::classCPageProperties, createNothing};

// The base alone, as a dialog that lays out its four controls and counts page changes.
class CTestSettingsDialog : public CSettingsDialog {
 public:
  CTestSettingsDialog() {
    resize(600, 400);
    m_Label->setGeometry(8, 6, 584, 24);
    m_Tree->setGeometry(8, 36, 180, 330);
    m_Splitter->setGeometry(190, 36, 5, 330);
    m_Frame->setGeometry(198, 36, 394, 330);
  }
  int pageChanges = 0;

  PageTreeItem* Add(const CPageClass* cls, const char* text) {
    auto* item = new PageTreeItem;
    item->m_pPageClass = cls;
    item->m_szText = text;
    item->m_nTemplate = 500;
    AddPage(item);
    return item;
  }

 protected:
  void OnPageChanged() override { ++pageChanges; }
};

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Created = 0;
    g_CanLeaveAsked = 0;
    g_Refuse = false;
  }
  CScratchFolder m_Folder;
};

TEST_F(SettingsDialogTest, OnePagePerClassAndPagesFoundByDerivation) {
  CTestSettingsDialog dlg;
  dlg.OnInitDialog();
  dlg.InitTree();
  PageTreeItem* first = dlg.Add(&kCounting, "one");
  dlg.Add(&kCounting, "two");
  dlg.Add(&kPlain, "plain");
  PageTreeItem* broken = dlg.Add(&kBroken, "broken");
  // Two items share the kCounting class, so its factory runs once. All four items get a tree row,
  // but Pages() holds two entries: the shared counting page and the plain one.
  EXPECT_EQ(g_Created, 1);
  EXPECT_EQ(dlg.m_Tree->topLevelItemCount(), 4);
  EXPECT_EQ(dlg.Pages().size(), 2u);
  EXPECT_EQ(dlg.FindItem(&kCounting), first);
  // Derivation counts in one direction: an item of kCounting is no answer to a search for the more
  // derived kDerived.
  EXPECT_EQ(dlg.FindItem(&kDerived), nullptr);
  EXPECT_NE(dlg.FindPage(&CPageProperties::classCPageProperties), nullptr);
  EXPECT_EQ(dlg.FindPage(&kBroken), nullptr);
  // A section whose page could not be made shows nothing and changes nothing.
  dlg.ShowPage(broken, SW_SHOW);
  EXPECT_EQ(dlg.m_pCurItem, nullptr);
}

TEST_F(SettingsDialogTest, RefusalKeepsTheSelectionAndSkipsThePageChange) {
  CTestSettingsDialog dlg;
  dlg.OnInitDialog();
  dlg.InitTree();
  dlg.Add(&kCounting, "counting");
  dlg.Add(&kPlain, "plain");
  dlg.show();
  dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(0));
  // Showing the dialog and selecting the first row may already have counted changes, so later
  // checks are relative to this number.
  const int changes = dlg.pageChanges;
  g_Refuse = true;
  dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(1));
  // One question for one attempt: putting the selection back on the first row must not ask the
  // page again.
  EXPECT_EQ(g_CanLeaveAsked, 1);
  EXPECT_EQ(dlg.m_Tree->currentItem(), dlg.m_Tree->topLevelItem(0));
  EXPECT_EQ(dlg.pageChanges, changes);
  g_Refuse = false;
  dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(1));
  EXPECT_EQ(dlg.pageChanges, changes + 1);
  // A page that is no section page is never asked.
  dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(0));
  // The refused and the accepted departure from the counting page make two; leaving the plain
  // widget adds none.
  EXPECT_EQ(g_CanLeaveAsked, 2);
}

TEST_F(SettingsDialogTest, NothingIsStoredBeforeTheTreeIsSetUp) {
  CTestSettingsDialog dlg;
  dlg.show();
  dlg.move(30, 40);
  dlg.resize(640, 420);
  // Delivers any pending move and resize events, so a position stored too early would show in the
  // next check.
  QApplication::processEvents();
  EXPECT_FALSE(CProfile::Has("Settings\\Screen\\SettingsDialog", "Position"));
  dlg.InitTree();
  dlg.resize(660, 430);
  QApplication::processEvents();
  EXPECT_TRUE(CProfile::Has("Settings\\Screen\\SettingsDialog", "Position"));
  EXPECT_EQ(dlg.m_Splitter->height(), 430 - dlg.m_nSplitterTop - dlg.m_nSplitterBottom);
}

}  // namespace
