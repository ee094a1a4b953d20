#pragma once

// The program's profile: values under the organisation "Norvik" and the application "Q8Cfg",
// addressed by sections written with backslashes ("Settings\Screen\Base") as the stored files
// name them; a section is the settings group with "/" in their place.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "app/value_range.h"

class CProfile {
 public:
  static int GetInt(const QString& section, const QString& entry, int defaultValue);
  static void WriteInt(const QString& section, const QString& entry, int value);
  static QString GetString(const QString& section, const QString& entry, const QString& defaultValue);
  static void WriteString(const QString& section, const QString& entry, const QString& value);
  // FALSE when the value is missing.
  static bool GetBinary(const QString& section, const QString& entry, QByteArray& out);
  static void WriteBinary(const QString& section, const QString& entry, const QByteArray& value);
  static bool Has(const QString& section, const QString& entry);
};

// The values of one section, read in one go. Reads as CProfile.
class CProfileSection {
 public:
  explicit CProfileSection(const QString& section);
  int GetInt(const QString& entry, int defaultValue) const;
  QString GetString(const QString& entry, const QString& defaultValue) const;
  // A real stored as text, read by the C library's decimal conversion.
  double GetReal(const QString& entry, double defaultValue) const;
  // A value that a dialog's field shows and takes (int or double): one outside the field's range,
  // or missing, reads as the default.
  template <class T>
  T GetInRange(const QString& entry, T defaultValue, const ValueRange<T>& range) const;

 private:
  QVariantMap m_Values;
};

// The serial device of every port named under "Settings\Ports" ("COM1" = "/dev/ttyUSB0", ...) is
// handed to the link, which falls back to "/dev/ttyS<n-1>" for the others.
void gLoadComPortMap();
