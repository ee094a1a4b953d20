// The main window's side of the graphs: the graph settings record, the graph-properties command,
// the set-up and feeding of the graphs of the readings and calibration pages, and the resets and
// replays the engine asks for.

#include <QDialog>

#include "app/dlg_graph_settings.h"
#include "app/dlg_main.h"
#include "app/graph_ctrl.h"
#include "app/page_properties.h"

namespace {

// The graph of a page is the one graph control among its children.
CGraphCtrl* graphOf(CPageProperties* page) { return page != nullptr ? page->findChild<CGraphCtrl*>() : nullptr; }

constexpr PageKind kGraphPages[] = {PageKind::Current, PageKind::Kalibr};

// Tells whether a curve is drawn from the registers. kGraphKindNoPoints needs its own test because
// the comparison with the first debug kind alone would not rule it out. Callers copy the register
// image only when this is true.
bool usesRegisterImage(const GraphSettings& gs) {
  for (int kind : gs.Type)
    if (kind >= kGraphKindFirstDebug && kind != kGraphKindNoPoints) return true;
  return false;
}

}  // namespace

CGraphCtrl* CDlgMain::PageGraph(PageKind kind) const { return graphOf(Page(kind)); }

// The rows keep the order of m_DevParams. Without the Debug page the list is empty.
std::vector<GraphDebugRow> CDlgMain::GraphDebugRows() const {
  std::vector<GraphDebugRow> rows;
  if (Page(PageKind::Debug) == nullptr) return rows;
  for (const DevParam& p : m_DevParams) rows.push_back({p.name, p.address, p.type});
  return rows;
}

void CDlgMain::LoadGraphSettings() {
  gLoadGraphSettings(m_GraphSettings);
  UpdateReferenceChannel();
}

void CDlgMain::SaveGraphSettings() { gSaveGraphSettings(m_GraphSettings); }

// Must follow each change of m_GraphSettings, as after a load and after an accepted dialog, or the
// engine keeps the channel of the earlier settings.
void CDlgMain::UpdateReferenceChannel() { m_Q8.m_RefChannel = gRefChannelForGraph1(m_GraphSettings); }

void CDlgMain::SetupGraph(CGraphCtrl* graph) {
  if (graph == nullptr) return;
  gSetupGraph(*graph, m_GraphSettings, GraphDebugRows(), GetTunesSettings().CurrentFilterType);
}

void CDlgMain::AddGraphPoint(CGraphCtrl* graph, const SampleRecord* sample, BOOL redraw) {
  if (graph == nullptr || sample == nullptr) return;
  RegisterImage image;
  const bool debugKinds = usesRegisterImage(m_GraphSettings);
  if (debugKinds) image = m_Q8.CopyReadImage();
  gAddGraphPoint(*graph, m_GraphSettings, *sample, debugKinds ? &image : nullptr, GraphDebugRows(), redraw);
}

void CDlgMain::ReplayGraph(CGraphCtrl* graph) {
  if (graph == nullptr) return;
  RegisterImage image;
  const bool debugKinds = usesRegisterImage(m_GraphSettings);
  // A single copy of the present registers serves all the replayed samples.
  if (debugKinds) image = m_Q8.CopyReadImage();
  gReplayGraph(*graph, m_GraphSettings, m_Q8.NewestSamples(kSampleHistorySize), debugKinds ? &image : nullptr,
               GraphDebugRows());
}

void CDlgMain::OnGraphProperties() {
  CDlgGraphSettings dlg(nullptr);
  LoadGraphSettings();
  dlg.m_GraphSettings = m_GraphSettings;
  // Taken from the settings just loaded, before gPrepareGraphDialog can alter the dialog's own
  // copy, so the comparison below sees the stored kinds.
  const GraphSettings before = m_GraphSettings;
  gPrepareGraphDialog(dlg.m_GraphSettings, dlg.m_strKindNames, GraphDebugRows(), GetTunesSettings().FreqPresent);
  dlg.OnInitDialog();
  const int answer = m_ModalHook ? m_ModalHook(dlg) : (dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL);
  if (answer != IDOK) return;
  // Only a new kind for one of the two curves needs the points rebuilt from the history.
  const bool changed = dlg.m_GraphSettings.Type[0] != before.Type[0] || dlg.m_GraphSettings.Type[1] != before.Type[1];
  m_GraphSettings = dlg.m_GraphSettings;
  UpdateReferenceChannel();
  SaveGraphSettings();
  for (PageKind kind : kGraphPages) {
    CGraphCtrl* graph = PageGraph(kind);
    if (graph == nullptr) continue;
    // The new settings go in before the layout and the replay, which work with them; the redraw
    // comes last to show the result once.
    SetupGraph(graph);
    graph->RecalcLayout();
    if (changed) ReplayGraph(graph);
    graph->Redraw();
  }
}

void CDlgMain::OnReplayGraphs() {
  for (PageKind kind : kGraphPages) ReplayGraph(PageGraph(kind));
}

int CDlgMain::RequestGraphReplay() {
  return SendWorkerMessage(
      [this] {
        OnReplayGraphs();
        return 0;
      },
      0);
}

void CDlgMain::ResetPageGraph(PageKind kind) {
  BlockingCall(
      [this, kind] {
        // The graph is looked up inside the call, so a page that has none when the call runs is
        // skipped.
        if (CGraphCtrl* graph = PageGraph(kind)) {
          graph->ClearPoints();
          graph->Redraw();
        }
        return 0;
      },
      0);
}
