/*
 * Gives section pages their default behaviour: the hooks do nothing, agree, or return an empty
 * answer, so a page overrides only what it needs. A page is made through its class record without
 * a parent; Create then attaches it and lets OnInitDialog build the controls.
 */
#include "app/page_properties.h"

namespace {
QWidget* createPageProperties() { return new CPageProperties; }
}  // namespace

// No base class is named, so IsDerivedFrom ends its walk here.
const CPageClass CPageProperties::classCPageProperties = {"CPageProperties", nullptr, createPageProperties};

CPageProperties::CPageProperties(QWidget* parent) : QWidget(parent) { hide(); }

BOOL CPageProperties::Create(UINT nTemplate, QWidget* parent) {
  m_nTemplate = nTemplate;
  setParent(parent);
  setObjectName(QString::number(nTemplate));
  hide();
  return OnInitDialog();
}

BOOL CPageProperties::OnInitDialog() { return TRUE; }

BOOL CPageProperties::CanLeave() { return TRUE; }

void CPageProperties::Activate(PageTreeItem*) {}

void CPageProperties::Refresh() {}

BOOL CPageProperties::IsCommandEnabled(int) { return TRUE; }

void CPageProperties::OnCommand(int) {}

int CPageProperties::OnRefreshRequest() { return 0; }

int CPageProperties::OnKalibrStep() { return 0; }

void CPageProperties::OnKickIdle() {}

void CPageProperties::ShowFile() {}

void CPageProperties::ShowArchive() {}

void CPageProperties::BuildEventFilter() {}

DebugPageInfo CPageProperties::GetDebugPageInfo() const { return {}; }
