/*
 * Holds the program's name and version numbers as constants and declares the dialog that formats
 * them into its version line.
 */
#pragma once

// The program's name and version.

#include <QDialog>

#include "common/types.h"

class QLabel;

inline constexpr const char* kProgramName = "Гидрамис Конфигуратор";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;

class CDlgAbout : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgAbout(QWidget* parent = nullptr);
  BOOL OnInitDialog();
  int DoModal();

 private:
  QLabel* m_pVersion = nullptr;
  QLabel* m_pNotice = nullptr;
};
