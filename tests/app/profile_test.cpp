/*
 * Checks that one CProfileSection, built once over a key, answers GetInt and GetString just as the
 * separate CProfile calls do, whether the entry holds a number, text or a fraction or is absent.
 */
#include "app/profile.h"

#include <QSettings>
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

constexpr const char* kSection = "Settings\\Screen\\Graph";

// A section read in one go gives what each value read alone gives, the defaults included.
TEST(ProfileSection, ReadsAsTheProfileReadsEachValue) {
  CScratchFolder folder;
  QSettings profile("Norvik", "Q8Cfg");
  // The keys are written with slashes while kSection has backslashes, so the lookups below depend
  // on the two naming the same section.
  profile.setValue("Settings/Screen/Graph/Type1", 3);
  profile.setValue("Settings/Screen/Graph/Type2", "12abc");
  profile.setValue("Settings/Screen/Graph/MaxVal1", "2.5");
  // Type3 exists only in a sibling section, so Graph has to give the default.
  profile.setValue("Settings/Screen/Other/Type3", 7);
  profile.sync();
  const CProfileSection section(QString::fromUtf8(kSection));
  for (const char* entry : {"Type1", "Type2", "Type3", "MaxVal1", "Missing"}) {
    const QString name = QString::fromUtf8(entry);
    EXPECT_EQ(section.GetInt(name, -1), CProfile::GetInt(QString::fromUtf8(kSection), name, -1)) << entry;
    EXPECT_EQ(section.GetString(name, QStringLiteral("none")),
              CProfile::GetString(QString::fromUtf8(kSection), name, QStringLiteral("none")))
        << entry;
  }
  EXPECT_EQ(section.GetInt(QStringLiteral("Type1"), -1), 3);
  EXPECT_EQ(section.GetInt(QStringLiteral("Type3"), -1), -1);
}

}  // namespace
