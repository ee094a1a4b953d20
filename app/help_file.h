#pragma once

// The user help carried inside the program: written beside the executable when missing, and
// opened in a help viewer.

#include <string>

#include "common/types.h"

class CMessageBoxHost;

inline constexpr const char* kHelpFileName = "ZI_Dadozarazuru.chm";
inline constexpr const char* kHelpFileType = "HELP_FILE";
constexpr int kHelpFileId = 172;

// The embedded bytes of resource id of that type; FALSE when the program carries no such resource.
BOOL gFindResource(int id, const std::string& type, std::string& bytes);
// Writes the resource to a temporary file beside path and renames it into place only when every
// byte was written, so a failure never leaves a broken file under the final name. A failure is
// shown with the system's text in an information box of parent.
BOOL gExtractResourceToFile(int id, const std::string& type, const std::string& path, CMessageBoxHost* parent);
// The help file beside the executable.
std::string gHelpFilePath();
// 0 when path can be opened for reading as a file, else the errno that says why not: a viewer
// handed a file it cannot open shows its own empty page and says nothing.
int gHelpFileOpenError(const std::string& path);

// The CHM viewer that opens the help file, and the desktop's own opener, tried when that viewer
// cannot be started.
inline constexpr const char* kHelpViewerProgram = "xchm";
inline constexpr const char* kDesktopOpenProgram = "xdg-open";
