/*
 * Checks that gETokenEncrypt replaces a 16-byte challenge in place with the token's answer, or
 * leaves it untouched and puts a text in gETokenError. The tests steer a stub library through its
 * own exported functions: they choose the reader, make one call fail or set the answer length,
 * then run the engine against the same library. The stub's call counters show afterwards whether
 * what was acquired was also released. Settings, stub state and error text are shared by the rows
 * of a test, so rows that depend on a clean start reset them.
 */
#include "engine/etoken.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr const char* kStubPath = Q8_ETOKEN_STUB;
constexpr const char* kPartialStubPath = Q8_ETOKEN_STUB_PARTIAL;
// Expected both when the library cannot be used and when etInitialize fails, so the text alone
// does not tell the two apart.
constexpr const char* kTextInitFailed = "Не удалось инициализировать работу с электронным ключом!";

using Challenge = std::array<BYTE, 16>;

// Gives the same 16 distinct bytes at each call, 0x30, 0x37 and so on up to 0x99, so a test can
// compare against a second call instead of keeping a copy.
Challenge MakeChallenge() {
  Challenge c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<BYTE>(0x30 + 7 * i);
  return c;
}

// What the stand-in token answers: each byte XORed with 0x5A + environment + its index.
Challenge Enciphered(const Challenge& in, int environment) {
  Challenge out{};
  for (size_t i = 0; i < in.size(); ++i) {
    // The sum is cut to one byte. For environment 0x22 the first byte is 0x30 ^ 0x7C = 0x4C.
    out[i] = in[i] ^ static_cast<BYTE>(0x5A + environment + static_cast<int>(i));
  }
  return out;
}

// The fields stand in the order in which stubGetCounts fills its array; GetCounts copies them by
// position.
struct Counts {
  int initialize, finalize, create, destroy, lock, unlock;
};

// Holds its own reference to the stand-in so that its state survives the engine's loading and
// releasing it around every challenge.
class ETokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hStub = dlopen(kStubPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_hStub, nullptr) << dlerror();
    Call<void (*)()>("stubReset")();
    m_Settings.m_LibraryPath = kStubPath;
    gETokenError.clear();
  }
  void TearDown() override {
    // The handle is null when dlopen failed, since TearDown still runs after a failed assertion in
    // SetUp.
    if (m_hStub) dlclose(m_hStub);
  }

  template <typename Fn>
  Fn Call(const char* name) {
    // The cast checks nothing: Fn has to match the exported function's signature, and the name has
    // to exist in the stub.
    return reinterpret_cast<Fn>(dlsym(m_hStub, name));
  }
  void SetToken(const char* reader, bool present) {
    Call<void (*)(const char*, int)>("stubSetToken")(reader, present ? 1 : 0);
  }
  void FailCall(const char* name) { Call<void (*)(const char*)>("stubSetFailingCall")(name); }
  void SetAnswerLength(int len) { Call<void (*)(int)>("stubSetAnswerLength")(len); }
  Counts GetCounts() {
    int c[6] = {};
    Call<void (*)(int*)>("stubGetCounts")(c);
    return {c[0], c[1], c[2], c[3], c[4], c[5]};
  }

  void* m_hStub = nullptr;
  ETokenSettings m_Settings;
};

TEST_F(ETokenTest, DefaultsAreThePersonalisationValues) {
  ETokenSettings defaults;
  EXPECT_TRUE(defaults.m_LibraryPath.empty()) << "no token until the profile names a library";
  EXPECT_EQ(defaults.m_ReaderName, "LUF qlsd 9");
  EXPECT_EQ(defaults.m_SecurityEnvironment, kETokenDefaultEnvironment);
}

TEST_F(ETokenTest, EnciphersWithTheConfiguredReaderAndKeySet) {
  struct {
    const char* reader;
    BYTE environment;
  } rows[] = {
      {"LUF qlsd 9", kETokenDefaultEnvironment},
      {"LUF qlsd 9", 0},
      {"Reader 2", 0x22},
  };
  for (const auto& r : rows) {
    // Starts the counters afresh, so that the exact counts of 1 below hold for each row and not
    // just the first.
    Call<void (*)()>("stubReset")();
    SetToken(r.reader, true);
    m_Settings.m_ReaderName = r.reader;
    m_Settings.m_SecurityEnvironment = r.environment;
    Challenge data = MakeChallenge();
    ASSERT_TRUE(gETokenEncrypt(m_Settings, data.data(), 16)) << r.reader << ": " << gETokenError;
    EXPECT_EQ(data, Enciphered(MakeChallenge(), r.environment)) << r.reader << " " << int(r.environment);
    Counts c = GetCounts();
    EXPECT_EQ(c.initialize, 1);
    EXPECT_EQ(c.finalize, 1) << "the library is released after every challenge";
    EXPECT_EQ(c.create, 1);
    EXPECT_EQ(c.destroy, 1) << "the talker is destroyed exactly once";
    EXPECT_EQ(c.lock, 1);
    EXPECT_EQ(c.unlock, 1);
  }
}

// A library that is not there, not named by an absolute path, or not complete is "no token".
TEST_F(ETokenTest, NoUsableLibraryMeansNoToken) {
  // With a slash in it, so that dlopen would take it from the working folder.
  const std::string relative =
      (std::filesystem::path(".") / std::filesystem::relative(kStubPath)).string();
  // Shows that the file can be reached by this path, so the refusal below is due to the path being
  // relative and not to a missing file.
  ASSERT_TRUE(std::filesystem::exists(relative)) << "the relative path would load if accepted";
  struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"no path", ""},
      {"relative path", relative},
      {"bare file name", std::filesystem::path(kStubPath).filename().string()},
      {"missing file", "/nonexistent/libetoken.so"},
      {"a name missing", kPartialStubPath},
  };
  for (const auto& r : rows) {
    m_Settings.m_LibraryPath = r.path;
    gETokenError.clear();
    Challenge data = MakeChallenge();
    EXPECT_FALSE(gETokenEncrypt(m_Settings, data.data(), 16)) << r.name;
    EXPECT_EQ(gETokenError, kTextInitFailed) << r.name;
    EXPECT_EQ(data, MakeChallenge()) << r.name;
  }
  // SetUp did the last reset, so this covers all rows together, including those whose path leads
  // to the full stub.
  EXPECT_EQ(GetCounts().initialize, 0) << "nothing of a refused library is called";
}

TEST_F(ETokenTest, FailingStepLeavesItsTextAndReleasesEverything) {
  struct {
    const char* failing;
    const char* text;
  } rows[] = {
      {"etInitialize", kTextInitFailed},
      {"etCreateTalkerA", "Ошибка выполнения: вероятнее всего отсутствует электронный ключ!"},
      {"etLockReader", "Ошибка блокировки RMApduTalker!"},
      {"os4ApduSelectFile", "Ошибка os4ApduSelectMF!"},
      {"os4ApduMSERestore", "Ошибка выполнения: возможно электронный ключ не \"прошит\"!"},
      {"os4ApduPSOEnc", "Ошибка os4ApduPSOEnc!"},
  };
  for (const auto& r : rows) {
    Call<void (*)()>("stubReset")();
    // No token is set up here: the state after a reset lets the calls ahead of the failing one
    // succeed, so each row reaches its own text.
    FailCall(r.failing);
    Challenge data = MakeChallenge();
    EXPECT_FALSE(gETokenEncrypt(m_Settings, data.data(), 16)) << r.failing;
    EXPECT_EQ(gETokenError, r.text) << r.failing;
    EXPECT_EQ(data, MakeChallenge()) << r.failing << ": the challenge is unchanged";
    Counts c = GetCounts();
    // Compared with each other, not with 1, because a failure before the talker exists leaves both
    // at 0.
    EXPECT_EQ(c.destroy, c.create) << r.failing << ": a created talker is destroyed";
    EXPECT_LE(c.destroy, 1) << r.failing;
    // Finalize is due only after a successful initialize: 0 for the etInitialize row, 1 for a
    // later step such as etLockReader.
    EXPECT_EQ(c.finalize, c.initialize > 0 && std::string(r.failing) != "etInitialize" ? 1 : 0)
        << r.failing;
  }
}

TEST_F(ETokenTest, TokenInAnotherReaderIsNotFound) {
  // The settings keep the default reader name, so the token is present but under a name the engine
  // does not ask for. The result is the same text as for a failing etCreateTalkerA.
  SetToken("Some other reader", true);
  Challenge data = MakeChallenge();
  EXPECT_FALSE(gETokenEncrypt(m_Settings, data.data(), 16));
  EXPECT_EQ(gETokenError, "Ошибка выполнения: вероятнее всего отсутствует электронный ключ!");
  EXPECT_EQ(data, MakeChallenge());
}

// The answer must cover the challenge; a longer one carries the challenge's cipher first.
TEST_F(ETokenTest, AnswerShorterThanTheChallengeIsAFailure) {
  // The lengths close in on the limit from both sides: 15 is one byte short, 16 fits exactly, and
  // 24 leaves 8 bytes that must not disturb the result.
  struct {
    int answerLength;
    BOOL ok;
  } rows[] = {{0, FALSE}, {8, FALSE}, {15, FALSE}, {16, TRUE}, {24, TRUE}};
  for (const auto& r : rows) {
    SetAnswerLength(r.answerLength);
    gETokenError.clear();
    Challenge data = MakeChallenge();
    EXPECT_EQ(gETokenEncrypt(m_Settings, data.data(), 16), r.ok) << r.answerLength;
    if (r.ok) {
      EXPECT_EQ(data, Enciphered(MakeChallenge(), kETokenDefaultEnvironment));
    } else {
      EXPECT_EQ(data, MakeChallenge()) << r.answerLength;
      // Searching back from position 0 can match only at the start, so this is a prefix test: the
      // message may go on after the step's text.
      EXPECT_EQ(gETokenError.rfind("Ошибка os4ApduPSOEnc!", 0), 0u) << gETokenError;
    }
  }
}

}  // namespace
