#include "app/help_viewer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "common/str_format.h"

extern char** environ;

namespace {

constexpr const char* kTextViewerExitCode = "Программа просмотра справки \"%s\" завершилась с кодом %d.";
// Enough for the viewer's last complaint; a long-lived viewer's warnings are not all kept.
constexpr size_t kErrorTailBytes = 1024;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Through the system call itself: this C library's header declares the wrapper without C linkage.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The child starts with no signal blocked and SIGPIPE as the system has it, whatever the window's
// threads did to theirs.
void prepareSignals(posix_spawnattr_t* attr) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

CHelpViewer::CHelpViewer(QObject* parent) : QObject(parent) {}

CHelpViewer::~CHelpViewer() { End(); }

int CHelpViewer::Start(const std::string& program, const std::vector<std::string>& args, const std::string& context) {
  End();
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  prepareSignals(&attr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp reports a failed exec (no such program, no right to run it, ...) as its result.
  const int code = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  if (code != 0) {
    ::close(errPipe[0]);
    return code;
  }
  m_Pid = pid;
  m_strProgram = program;
  m_strContext = context;
  m_nErrFd = errPipe[0];
  ::fcntl(m_nErrFd, F_SETFL, ::fcntl(m_nErrFd, F_GETFL) | O_NONBLOCK);
  m_nPidFd = pidfdOpen(pid);
  if (m_nPidFd < 0) {
    // A viewer that cannot be watched could never be started again; end it and say why.
    const int watchError = errno;
    End();
    return watchError;
  }
  m_pExitNotifier = new QSocketNotifier(m_nPidFd, QSocketNotifier::Read, this);
  connect(m_pExitNotifier, &QSocketNotifier::activated, this, &CHelpViewer::OnExited);
  m_pErrNotifier = new QSocketNotifier(m_nErrFd, QSocketNotifier::Read, this);
  connect(m_pErrNotifier, &QSocketNotifier::activated, this, &CHelpViewer::ReadErrorOutput);
  return 0;
}

void CHelpViewer::End() {
  if (m_Pid > 0) {
    ::kill(m_Pid, SIGKILL);
    while (::waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Forget();
}

void CHelpViewer::ReadErrorOutput() {
  if (m_nErrFd < 0) return;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(m_nErrFd, buf, sizeof buf);
    if (n > 0) {
      m_strErrors.append(buf, static_cast<size_t>(n));
      if (m_strErrors.size() > kErrorTailBytes) {
        // Whole lines only, so no character is cut in two.
        m_strErrors.erase(0, m_strErrors.size() - kErrorTailBytes);
        m_strErrors.erase(0, m_strErrors.find('\n') + 1);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Closed by the viewer (and whatever it started): nothing more will come.
    if (n == 0 && m_pErrNotifier != nullptr) m_pErrNotifier->setEnabled(false);
    return;
  }
}

void CHelpViewer::OnExited() {
  ReadErrorOutput();
  int status = 0;
  while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_Pid = -1;
  const std::string said = trimmed(m_strErrors);
  const std::string program = m_strProgram;
  const std::string context = m_strContext;
  Forget();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  QString text = context.empty() ? QString() : QString::fromStdString(context + "\r\n");
  if (!said.empty())
    text += QString::fromLocal8Bit(said.c_str());
  else if (WIFSIGNALED(status))
    text += QString::fromLocal8Bit(strsignal(WTERMSIG(status)));
  else
    text += QString::fromStdString(gFormat(kTextViewerExitCode, program.c_str(), WEXITSTATUS(status)));
  emit Failed(text);
}

void CHelpViewer::Forget() {
  m_Pid = -1;
  // The notifiers may be the very senders whose signal runs now.
  for (QSocketNotifier** n : {&m_pExitNotifier, &m_pErrNotifier}) {
    if (*n == nullptr) continue;
    (*n)->setEnabled(false);
    (*n)->deleteLater();
    *n = nullptr;
  }
  closeFd(m_nPidFd);
  closeFd(m_nErrFd);
  m_strErrors.clear();
  m_strProgram.clear();
  m_strContext.clear();
}
