#pragma once

// What the window tests share: a scratch program folder with a clean profile, a recorder of
// message boxes, waiting for the window thread to get something done, and screenshots.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include "app/message_box.h"
#include "common/text_file.h"

struct RecordedBox {
  std::string text;
  std::string caption;
  UINT type = 0;
};

// Every box of the test is recorded and answered with `answer` instead of waiting for a user.
class CBoxRecorder {
 public:
  explicit CBoxRecorder(int answer = IDOK) : m_nAnswer(answer) {
    gSetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT type) {
      boxes.push_back({text, caption, type});
      return m_nAnswer;
    });
  }
  ~CBoxRecorder() { gSetMessageBoxHook({}); }
  CBoxRecorder(const CBoxRecorder&) = delete;
  CBoxRecorder& operator=(const CBoxRecorder&) = delete;

  std::vector<RecordedBox> boxes;

 private:
  int m_nAnswer;
};

// A program folder of its own and an empty profile for one test.
class CScratchFolder {
 public:
  CScratchFolder() {
    QSettings("Norvik", "Q8Cfg").clear();
    m_strOldFolder = g_strAppFolder;
    g_strAppFolder = m_Dir.path().toStdString();
  }
  ~CScratchFolder() {
    QSettings("Norvik", "Q8Cfg").clear();
    g_strAppFolder = m_strOldFolder;
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  std::string Path(const std::string& name) const { return m_Dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Folder() const { return m_Dir.path().toStdString(); }

 private:
  QTemporaryDir m_Dir;
  std::string m_strOldFolder;
};

// Serves the window thread's events until done() holds or the generous limit has passed.
inline bool gWaitFor(const std::function<bool()>& done, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Leaves a picture of the window for people to look at, under the build's screenshots folder.
inline void gSaveScreenshot(QWidget* window, const std::string& name) {
  QApplication::processEvents();
  const QString folder = QDir(QStringLiteral(Q8_TEST_BINARY_DIR)).absoluteFilePath(QStringLiteral("../screenshots"));
  QDir().mkpath(folder);
  window->grab().save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
}
