/*
 * Builds the worker's requests and holds the register values a write sends. Each maker sets only
 * the arguments its process reads and leaves the rest at their defaults; lists, values and text
 * are moved in, so the request owns them. SetRegister and GetRegister split the registers at
 * kRegisterCount by the same test, and Block reads through GetRegister, so a block may cross that
 * limit.
 */
#include "engine/process_request.h"

#include <utility>

#include "common/bytes.h"
#include "engine/param_descriptors.h"

bool gProcessTakesArguments(int processType) {
  switch (processType) {
    case ProcessType::kKalibr:
    case ProcessType::kWriteParam:
    case ProcessType::kWriteParamList:
    case ProcessType::kReadFile:
    case ProcessType::kWritePreset: return true;
    // kConnect ends here although it can carry channels: without them it connects over the
    // channels as they are.
    default: return false;
  }
}

bool gIsWriteProcess(int processType) {
  return processType == ProcessType::kWriteParam || processType == ProcessType::kWriteParamList ||
         processType == ProcessType::kWritePreset;
}

void EditValues::SetRegister(WORD reg, WORD value) {
  if (reg < kRegisterCount)
    m_Image.SetU16(reg, value);
  else
    m_High[reg] = value;
}

WORD EditValues::GetRegister(int reg) const {
  if (reg < kRegisterCount) return m_Image.GetU16(reg);
  const auto it = m_High.find(static_cast<WORD>(reg));
  return it == m_High.end() ? 0 : it->second;
}

std::vector<BYTE> EditValues::Block(int first, int count) const {
  std::vector<BYTE> bytes(2 * static_cast<size_t>(count));
  // From register 1000 with count 4, 1000 and 1001 come from the image, 1002 and 1003 from the
  // map, at byte offsets 0, 2, 4 and 6.
  for (int i = 0; i < count; ++i) gPutLe16(bytes.data() + 2 * i, GetRegister(first + i));
  return bytes;
}

ProcessRequest ProcessRequest::Connect(ConnectionChannels channels) {
  ProcessRequest r{ProcessType::kConnect, {}};
  r.args.m_Channels = std::move(channels);
  return r;
}

ProcessRequest ProcessRequest::WriteParam(int number, EditValues values) {
  ProcessRequest r{ProcessType::kWriteParam, {}};
  r.args.m_ParamNumber = number;
  r.args.m_EditImage = std::move(values);
  return r;
}

ProcessRequest ProcessRequest::WriteBlock(WORD address, WORD count, EditValues values) {
  ProcessRequest r = WriteParam(kParamExplicitBlock, std::move(values));
  // Equal ranges make the read back cover exactly the registers written.
  r.args.m_WriteBlockAddress = r.args.m_ReadBlockAddress = address;
  r.args.m_WriteBlockCount = r.args.m_ReadBlockCount = count;
  return r;
}

ProcessRequest ProcessRequest::WriteParamList(std::vector<int> numbers, EditValues values) {
  ProcessRequest r{ProcessType::kWriteParamList, {}};
  r.args.m_ParamList = std::move(numbers);
  r.args.m_EditImage = std::move(values);
  return r;
}

ProcessRequest ProcessRequest::ReadFile(int fileIndex) {
  ProcessRequest r{ProcessType::kReadFile, {}};
  r.args.m_FileIndex = fileIndex;
  return r;
}

ProcessRequest ProcessRequest::Kalibr(int firstPoint, BOOL automatic) {
  ProcessRequest r{ProcessType::kKalibr, {}};
  r.args.m_FirstKalibrPoint = firstPoint;
  r.args.m_bAutoKalibr = automatic ? 1 : 0;
  return r;
}

ProcessRequest ProcessRequest::WritePreset(WORD address, std::string hex) {
  ProcessRequest r{ProcessType::kWritePreset, {}};
  // The text is stored as given, so it must already fill whole registers, as gPadHexToRegisters
  // makes it.
  r.args.m_Preset.address = address;
  r.args.m_Preset.hex = std::move(hex);
  return r;
}
