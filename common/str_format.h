#pragma once

// printf-style text and number parsing that always use "." as the decimal point, whatever the
// user's locale: every number that goes to a file, the profile or the wire passes through here.

#include <string>
#include <string_view>

std::string gFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// atoi and atof rules: leading blanks, an optional sign, as many digits as stand there; junk ends
// the number and a text without digits gives 0.
int gAtoi(std::string_view text);
double gAtof(std::string_view text);
