/*
 * Reads and writes the program's stored settings through QSettings, addressed by a section and an
 * entry. CProfile opens the store for each call, while CProfileSection copies one section when
 * constructed and answers from that copy. Both turn section names into groups by groupOf, and
 * integers go through intOf in either. gLoadComPortMap uses CProfile to fill the COM port map.
 */
#include "app/profile.h"

#include <QSettings>

#include "common/str_format.h"
#include "link/com_port_map.h"

namespace {

constexpr int kComPortCount = 32;

// QSettings separates nested groups by a slash, so "Settings\Ports" becomes "Settings/Ports".
QString groupOf(const QString& section) {
  QString group = section;
  group.replace('\\', '/');
  return group;
}

QString keyOf(const QString& section, const QString& entry) { return groupOf(section) + '/' + entry; }

// A missing entry arrives as an invalid QVariant and fails toInt just as the text "12abc" does;
// both give the default.
int intOf(const QVariant& value, int defaultValue) {
  bool ok = false;
  const int n = value.toInt(&ok);
  return ok ? n : defaultValue;
}

QSettings settings() { return QSettings(QStringLiteral("Norvik"), QStringLiteral("Q8Cfg")); }

}  // namespace

int CProfile::GetInt(const QString& section, const QString& entry, int defaultValue) {
  return intOf(settings().value(keyOf(section, entry)), defaultValue);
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
  // Read without a default, so that a missing entry can be told from an empty array; out is left
  // untouched when it is missing.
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

// childKeys lists the section's own entries, not those of nested groups. Values written later do
// not show in this object.
CProfileSection::CProfileSection(const QString& section) {
  QSettings s = settings();
  s.beginGroup(groupOf(section));
  for (const QString& entry : s.childKeys()) m_Values.insert(entry, s.value(entry));
}

int CProfileSection::GetInt(const QString& entry, int defaultValue) const {
  return intOf(m_Values.value(entry), defaultValue);
}

QString CProfileSection::GetString(const QString& entry, const QString& defaultValue) const {
  return m_Values.value(entry, defaultValue).toString();
}

// The default stands in only for a missing entry; a stored text goes to gAtof whatever it holds.
double CProfileSection::GetReal(const QString& entry, double defaultValue) const {
  const auto it = m_Values.constFind(entry);
  return it == m_Values.cend() ? defaultValue : gAtof(it->toString().toStdString());
}

namespace {

// The type of the default picks between these two overloads, which lets GetInRange be one
// template.
int readValue(const CProfileSection& values, const QString& entry, int defaultValue) {
  return values.GetInt(entry, defaultValue);
}

double readValue(const CProfileSection& values, const QString& entry, double defaultValue) {
  return values.GetReal(entry, defaultValue);
}

}  // namespace

template <class T>
T CProfileSection::GetInRange(const QString& entry, T defaultValue, const ValueRange<T>& range) const {
  return gWithinRange(readValue(*this, entry, defaultValue), range, defaultValue);
}

// The template's body is in this file, so other files can link only to the types instantiated
// here; a further type needs a line here and a readValue that takes it.
template int CProfileSection::GetInRange(const QString&, int, const IntRange&) const;
template double CProfileSection::GetInRange(const QString&, double, const RealRange&) const;

void gLoadComPortMap() {
  // Cleared first, so a port whose entry is gone from the profile does not keep its old path.
  gClearComPortMap();
  for (int n = 1; n <= kComPortCount; ++n) {
    const QString path = CProfile::GetString(QStringLiteral("Settings\\Ports"), QStringLiteral("COM%1").arg(n), {});
    if (!path.isEmpty()) gSetComPortPath(n, path.toStdString());
  }
}
