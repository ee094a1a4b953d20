/*
 * Builds a small dialog with the icon, two text lines and an OK button. The constructor makes the
 * widgets but leaves the labels empty; OnInitDialog fills them, and DoModal runs it before showing
 * the dialog. DoModal returns IDOK however the dialog was closed.
 */
#include "app/dlg_about.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/art.h"
#include "app/dialog_units.h"
#include "common/str_format.h"
#include "res/ids.h"

namespace {

// The template's size in dialog units.
constexpr int kTemplateWidth = 286;
constexpr int kTemplateHeight = 55;

}  // namespace

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
  auto* icon = new QLabel(this);
  icon->setPixmap(gArtPixmap(ids::IDI_MAIN, 32));
  m_pVersion = new QLabel(this);
  m_pVersion->setObjectName(gIdName(ids::IDC_ABOUT_VERSION));
  m_pNotice = new QLabel(this);
  m_pNotice->setObjectName(gIdName(ids::IDC_ABOUT_NOTICE));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(gIdName(ids::IDOK_BUTTON));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  // The icon and the buttons span both text rows, and the middle column takes the spare width.
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(m_pVersion, 0, 1);
  grid->addWidget(m_pNotice, 1, 1);
  grid->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  resize(CDialogUnits(this).Size(kTemplateWidth, kTemplateHeight));
}

BOOL CDlgAbout::OnInitDialog() {
  setWindowTitle(QStringLiteral("О программе"));
  // The minor number is padded to two digits, so 1 and 1 read "Version 1.01".
  m_pVersion->setText(QString::fromStdString(gFormat("%s   Version %d.%.2d", kProgramName, kVersionMajor, kVersionMinor)));
  m_pNotice->setText(QString());
  return TRUE;
}

int CDlgAbout::DoModal() {
  OnInitDialog();
  exec();
  return IDOK;
}
