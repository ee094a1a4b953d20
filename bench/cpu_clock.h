#pragma once

// Processor time, for the benchmarks' figures: what a piece of work costs the machine, beside the
// wall-clock rate that the line and the peer set.

#include <time.h>

inline double gCpuClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Of the calling thread only.
inline double gThreadCpuSeconds() { return gCpuClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Of every thread of the process.
inline double gProcessCpuSeconds() { return gCpuClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
