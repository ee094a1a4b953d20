#pragma once

// Helpers shared by the common/ tests: a scratch folder, environment overrides, a locale whose
// decimal point is a comma and a message-box host that expects its boxes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/message_box_host.h"

extern char** environ;

namespace q8test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "q8common-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_Path; }
  std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// Sets (or, with nullopt, removes) an environment variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    apply(value);
  }
  ~ScopedEnv() { apply(m_Old); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& v) {
    if (v)
      setenv(m_Name.c_str(), v->c_str(), 1);
    else
      unsetenv(m_Name.c_str());
  }
  std::string m_Name;
  std::optional<std::string> m_Old;
};

// A locale that writes "," as its decimal point: an installed ru_RU or de_DE, else ru_RU compiled
// by localedef into a scratch folder that LOCPATH then names. Name() is empty when neither works.
class CommaLocale {
 public:
  static CommaLocale& Get() {
    static CommaLocale instance;
    return instance;
  }
  const std::string& Name() const { return m_Name; }

 private:
  CommaLocale() {
    for (const char* candidate : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
      if (loads(candidate)) {
        m_Name = candidate;
        return;
      }
    }
    if (m_Dir.Path().empty()) return;
    const std::string name = "ru_RU.UTF-8";
    // localedef may warn with a nonzero status and still write a usable locale; loading decides.
    if (!compile("ru_RU", "UTF-8", m_Dir / name)) return;
    setenv("LOCPATH", m_Dir.Path().c_str(), 1);
    if (loads(name.c_str())) m_Name = name;
  }

  static bool loads(const char* name) {
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
  }

  // localedef is run directly, never through a shell; its chatter goes to /dev/null.
  static bool compile(const std::string& source, const std::string& charmap, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"localedef", "-i", source, "-f", charmap, out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status);
  }

  ScratchDir m_Dir;
  std::string m_Name;
};

class MockBoxHost : public CMessageBoxHost {
 public:
  MOCK_METHOD(int, MessageBox, (const std::string&, const std::string&, UINT), (override));
};

}  // namespace q8test
