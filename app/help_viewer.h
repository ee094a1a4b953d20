#pragma once

// The help viewer as a child process of the window. Started directly (posix_spawn), so a viewer
// that cannot start gives the system's own reason (its errno), and watched through a process file
// descriptor, so a viewer that gives up with an error is heard of, with what it said on its error
// output, while the window goes on serving its events.

#include <sys/types.h>

#include <string>
#include <vector>

#include <QObject>
#include <QString>

class QSocketNotifier;

class CHelpViewer : public QObject {
  Q_OBJECT

 public:
  explicit CHelpViewer(QObject* parent = nullptr);
  // Ends a viewer that still runs.
  ~CHelpViewer() override;

  // Starts program (looked up on PATH) with args; 0, or the errno for which it could not start.
  // A failure reported later starts with context, when given, on a line of its own: why this
  // program was the one started.
  int Start(const std::string& program, const std::vector<std::string>& args, const std::string& context = {});
  bool IsRunning() const { return m_Pid > 0; }
  // Ends the viewer at once and reaps it; nothing is reported.
  void End();

 signals:
  // The viewer ended with a failure: its last words on the error output, or its exit status,
  // after the context it was started with.
  void Failed(const QString& text);

 private:
  void OnExited();
  void ReadErrorOutput();
  void Forget();

  pid_t m_Pid = -1;
  int m_nPidFd = -1;
  int m_nErrFd = -1;
  QSocketNotifier* m_pExitNotifier = nullptr;
  QSocketNotifier* m_pErrNotifier = nullptr;
  std::string m_strErrors;
  std::string m_strProgram;
  std::string m_strContext;
};
