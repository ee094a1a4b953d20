/*
 * Fills a default-constructed KeyAccessSettings from the profile section, with strings crossing
 * from UTF-8 to QString and back on the way.
 */
#include "app/key_access_settings.h"

#include <QString>

#include "app/profile.h"

KeyAccessSettings gLoadKeyAccessSettings() {
  const QString section = QString::fromUtf8(kKeyAccessSection);
  KeyAccessSettings s;
  // The field's present value goes in as the fallback, so no default is repeated here.
  s.tokenLibraryPath =
      CProfile::GetString(section, QStringLiteral("TokenLibrary"), QString::fromStdString(s.tokenLibraryPath))
          .toStdString();
  s.tokenReaderName =
      CProfile::GetString(section, QStringLiteral("TokenReader"), QString::fromStdString(s.tokenReaderName))
          .toStdString();
  s.tokenSecurityEnvironment = CProfile::GetInt(section, QStringLiteral("TokenKeySet"), s.tokenSecurityEnvironment);
  return s;
}
