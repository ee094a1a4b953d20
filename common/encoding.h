#pragma once

// Text is UTF-8 inside the program and Windows-1251 in every file the program defines, so that
// files stay interchangeable with the meter maker's tools. These are the only crossing point.

#include <string>
#include <string_view>

// A byte that Windows-1251 leaves undefined (0x98) becomes "?".
std::string gCp1251ToUtf8(std::string_view cp1251);
// A character that Windows-1251 cannot hold, and each broken UTF-8 sequence, becomes "?".
std::string gUtf8ToCp1251(std::string_view utf8);
// As gUtf8ToCp1251, appended to out: a log gathers its lines in one buffer.
void gAppendUtf8AsCp1251(std::string& out, std::string_view utf8);
