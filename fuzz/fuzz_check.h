#pragma once

// What every fuzz target asserts beyond "no crash": a broken property prints what broke and aborts,
// so libFuzzer keeps the input as a finding.

#include <cstdio>
#include <cstdlib>

#define Q8_FUZZ_CHECK(cond, what)                                                  \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)
