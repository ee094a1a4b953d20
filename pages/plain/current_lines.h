#pragma once

// What the readings and calibration pages show without a window: the eight reading lines from
// the meter's register image, the rise and fall counter texts under a graph, and the calibration
// step and tolerance texts.

#include <string>

#include "engine/device_data.h"

inline constexpr int kCurrentLineCount = 8;

struct CurrentLine {
  std::string label;
  std::string value;
};
// line: 0 to 7; any other line gives empty texts.
CurrentLine gCurrentLine(int line, const RegisterImage& image);

// "+rises   -falls" of the counters at the graph's value kind; a kind that has no counter (a stored
// kind beyond the table) shows zeros.
std::string gTrendText(const SampleRecord& current, int valueKind);

// The text of the engine's step while a calibration runs; empty otherwise or for an unknown step.
std::string gKalibrStepText(int step, bool calibrating);
// "В допуске %d из %d точек" while calibrating, else empty.
std::string gToleranceText(int stableCount, int goodPointsCnt, bool calibrating);
