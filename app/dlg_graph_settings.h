#pragma once

// The dialog "Графики": for each of the two graphs the value kind, the scale mode with its limits
// or deviation, and the number of samples a graph shows. It edits a copy of the graph settings;
// the caller fills the copy (with the kinds each graph may show) and the names of the debug kinds
// before DoModal, and takes the copy back after IDOK.

#include <string>

#include <QDialog>

#include "app/graph_settings.h"
#include "common/types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ids {
constexpr int IDD_GRAPH_SETTINGS = 148;
constexpr int IDC_GRAPH_POINTS = 1049;
// Graph 1's controls; graph 2's are each 5 further on.
constexpr int IDC_GRAPH1_TYPE = 1050;
constexpr int IDC_GRAPH1_SCALE = 1051;
constexpr int IDC_GRAPH1_MIN = 1052;
constexpr int IDC_GRAPH1_MAX = 1053;
constexpr int IDC_GRAPH1_PROC = 1054;
constexpr int kGraph2IdOffset = 5;
constexpr int IDC_GRAPH_PERIOD_CHECK = 1060;
}  // namespace ids

// Names of the kinds the dialog names itself; a kind without a name is listed as "error".
inline constexpr const char* gGraphKindNames[kGraphKindFirstDebug] = {
    "нет", "Расход", "АЦП", "Расход эт.1", "Расход эт.2", "Расход эт.3", "Расход эт.4", "Ток индуктора",
};

class CDlgGraphSettings : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgGraphSettings(QWidget* parent = nullptr);

  BOOL OnInitDialog();
  int DoModal();
  void UpdateControls();
  // Checks the entries; on success the copy holds them and the dialog closes with IDOK.
  void OnOK();

  GraphSettings m_GraphSettings;
  std::string m_strKindNames[kGraphKindCount];

 public slots:
  void accept() override;

 private:
  struct GraphControls {
    QComboBox* type = nullptr;
    QComboBox* scale = nullptr;
    QLineEdit* min = nullptr;
    QLineEdit* max = nullptr;
    QLineEdit* proc = nullptr;
  };
  QWidget* CreateGraphGroup(int graph);
  void FillGraphControls(int graph);
  // False after the box that names the missing choice.
  bool TakeGraphControls(int graph);
  void Refuse(const std::string& text);

  int m_ListMap[kGraphCount][kGraphKindCount] = {};
  int m_ListCount[kGraphCount] = {};
  GraphControls m_Controls[kGraphCount];
  QLineEdit* m_pPoints = nullptr;
  QCheckBox* m_pPeriodCheck = nullptr;
};
