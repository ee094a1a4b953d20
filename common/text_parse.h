#pragma once

// The KEY=value lines and marked sections of the program's text files.

#include <string>

#include "common/types.h"

// What gParseKeyValue stores through dest.
constexpr int KV_SHORT = 2;   // short, atoi rules
constexpr int KV_INT = 3;     // int, atoi rules
constexpr int KV_FLOAT = 4;   // float, atof rules with "." whatever the locale
constexpr int KV_STRING = 8;  // std::string, the remainder itself

// When line starts with key: line becomes what follows the key with every CR and LF removed, and
// that remainder is stored through dest as type says. FALSE (line unchanged) when the key is not at
// the start; FALSE as well for an unknown type, though line has then already changed.
BOOL gParseKeyValue(std::string& line, const std::string& key, int type, void* dest);

// Finds startMarker at or after pos and endMarker after it; out = the text between them and pos =
// just after endMarker. FALSE, with pos and out unchanged, when either is missing, so repeated
// calls walk through a text of marked sections.
BOOL gExtractBetween(int& pos, const std::string& text, std::string& out, const std::string& startMarker,
                     const std::string& endMarker);
