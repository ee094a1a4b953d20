#pragma once

// The three text files beside the program that extend what it knows without a rebuild:
// Parameters.txt (the performer lists of the passport), ParametersDev.txt (extra device
// registers of the debug page and the data log) and SetRegistersMap.txt (register presets that
// one request writes). They are Windows-1251 on disk and read once at start; the program never
// writes them.
//
// Lines end in CR LF (a lone LF is taken as well); a KEY=value field matches when the key, in
// capitals and ending in "=", stands at its very beginning. Numbers are read as atoi reads them.

#include <string>
#include <vector>

#include "common/types.h"

inline constexpr const char* kParametersFile = "Parameters.txt";
inline constexpr const char* kParametersDevFile = "ParametersDev.txt";
inline constexpr const char* kSetRegistersMapFile = "SetRegistersMap.txt";

inline constexpr size_t kMaxDevParams = 100;
inline constexpr size_t kMaxRegistersPresets = 100;
inline constexpr size_t kDevParamNameChars = 31;
inline constexpr size_t kPresetNameChars = 95;
// One register-preset write carries at most 16 registers.
inline constexpr size_t kPresetMaxHexDigits = 64;

// Value types of a DevParam; every value occupies two registers.
enum DevParamType : WORD { DEVPARAM_FLOAT = 0, DEVPARAM_ULONG = 1, DEVPARAM_SLONG = 2 };
inline constexpr WORD kDevParamRegisters = 2;

struct DevParam {
  WORD address = 0;
  WORD type = DEVPARAM_FLOAT;
  WORD access = 0;  // 1: writable ("RW")
  std::string name;
  WORD log = 0;     // 1: a column of the data log
};

struct RegistersPreset {
  WORD address = 0;
  std::string name;
  // Hex digits, a multiple of 4: one big-endian number whose lowest 16 bits go to address.
  std::string hex;
  int min = 0;
  int max = 255;
  int middle = 0;  // min + (max - min) / 2
};

// The performers the passport dialog offers, in file order.
struct PerformerLists {
  std::vector<std::string> m_IngeneerOtk;  // "INGENEER_OTK="
  std::vector<std::string> m_Ispolnitel;   // "ISPOLNITEL="
  std::vector<std::string> m_Poveritel;    // "POVERITEL="
  std::vector<std::string> m_Upakovka;     // "UPAKOVKA="
};

// Hex digits left-padded with "0" to whole registers (a multiple of 4), as a preset's text must be
// before it is written: "0FF" becomes "00FF".
std::string gPadHexToRegisters(std::string hex);

// Parsing replaces the table with what the text holds. A line that cannot be taken is left out,
// and a text saying which line and why is added to refusals, for the error log.
void gParseParameters(const std::string& text, PerformerLists& lists);
void gParseParametersDev(const std::string& text, std::vector<DevParam>& table,
                         std::vector<std::string>& refusals);
void gParseSetRegistersMap(const std::string& text, std::vector<RegistersPreset>& table,
                           std::vector<std::string>& refusals);

// The same for the file of that name in folder. A missing or unreadable file gives empty tables
// and no refusal: the files are optional.
void gReadParametersFile(const std::string& folder, PerformerLists& lists);
void gReadParametersDevFile(const std::string& folder, std::vector<DevParam>& table,
                            std::vector<std::string>& refusals);
void gReadSetRegistersMapFile(const std::string& folder, std::vector<RegistersPreset>& table,
                              std::vector<std::string>& refusals);
