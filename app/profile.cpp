#include "app/profile.h"

#include <QSettings>

#include "link/com_port_map.h"

namespace {

constexpr int kComPortCount = 32;

QString keyOf(const QString& section, const QString& entry) {
  QString group = section;
  group.replace('\\', '/');
  return group + '/' + entry;
}

QSettings settings() { return QSettings(QStringLiteral("Norvik"), QStringLiteral("Q8Cfg")); }

}  // namespace

int CProfile::GetInt(const QString& section, const QString& entry, int defaultValue) {
  bool ok = false;
  const int value = settings().value(keyOf(section, entry)).toInt(&ok);
  return ok ? value : defaultValue;
}

void CProfile::WriteInt(const QString& section, const QString& entry, int value) {
  settings().setValue(keyOf(section, entry), value);
}

QString CProfile::GetString(const QString& section, const QString& entry, const QString& defaultValue) {
  return settings().value(keyOf(section, entry), defaultValue).toString();
}

void CProfile::WriteString(const QString& section, const QString& entry, const QString& value) {
  settings().setValue(keyOf(section, entry), value);
}

bool CProfile::GetBinary(const QString& section, const QString& entry, QByteArray& out) {
  const QVariant value = settings().value(keyOf(section, entry));
  if (!value.isValid()) return false;
  out = value.toByteArray();
  return true;
}

void CProfile::WriteBinary(const QString& section, const QString& entry, const QByteArray& value) {
  settings().setValue(keyOf(section, entry), value);
}

bool CProfile::Has(const QString& section, const QString& entry) {
  return settings().contains(keyOf(section, entry));
}

void gLoadComPortMap() {
  gClearComPortMap();
  for (int n = 1; n <= kComPortCount; ++n) {
    const QString path = CProfile::GetString(QStringLiteral("Settings\\Ports"), QStringLiteral("COM%1").arg(n), {});
    if (!path.isEmpty()) gSetComPortPath(n, path.toStdString());
  }
}
