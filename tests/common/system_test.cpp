#include "common/system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "test_support.h"

namespace {

using ::testing::Eq;
using ::testing::StrictMock;

TEST(SystemErrorText, KnownAndUnknownCodes) {
  // The tests run in the "C" locale, so the texts are the library's English ones.
  EXPECT_EQ(gGetSystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(gGetSystemErrorText(EACCES), "Permission denied");
  EXPECT_FALSE(gGetSystemErrorText(987654).empty());
}

TEST(SystemErrorText, ShownUnlessQuiet) {
  StrictMock<q8test::MockBoxHost> host;
  EXPECT_CALL(host, MessageBox(Eq("Permission denied"), Eq("Информация"), MB_OK | MB_ICONINFORMATION))
      .WillOnce(::testing::Return(IDOK));
  gShowSystemError(EACCES, FALSE, &host);
  gShowSystemError(EACCES, TRUE, &host);
  gShowSystemError(EACCES, FALSE, nullptr);
}

class DecimalSeparatorTest : public ::testing::Test {
 protected:
  // LC_ALL wins over the others, so only it needs to be set; the others are cleared for clarity.
  q8test::ScopedEnv m_Numeric{"LC_NUMERIC", std::nullopt};
  q8test::ScopedEnv m_Lang{"LANG", std::nullopt};
};

TEST_F(DecimalSeparatorTest, FollowsTheUserLocale) {
  std::string sep = "unset";
  {
    q8test::ScopedEnv all("LC_ALL", "C");
    ASSERT_TRUE(gReadDecimalSeparator(sep));
    EXPECT_EQ(sep, ".");
  }
  const std::string comma = q8test::CommaLocale::Get().Name();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be loaded or built";
  q8test::ScopedEnv all("LC_ALL", comma);
  ASSERT_TRUE(gReadDecimalSeparator(sep));
  EXPECT_EQ(sep, ",");
}

TEST_F(DecimalSeparatorTest, UnknownLocaleReadsNothing) {
  q8test::ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
  std::string sep = "unset";
  EXPECT_FALSE(gReadDecimalSeparator(sep));
  EXPECT_EQ(sep, "unset");
}

}  // namespace
