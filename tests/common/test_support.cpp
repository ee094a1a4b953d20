#include "test_support.h"

// With LOCPATH set, glibc's newlocale leaks the parsed copy of the path on every call (a library
// fault, not ours). Only the tests set LOCPATH, for the locale they compile, so only they need this.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
