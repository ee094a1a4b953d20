#include "engine/device_data.h"

#include <bit>
#include <cstring>
#include <utility>

#include "common/bytes.h"
#include "common/encoding.h"
#include "common/str_format.h"
#include "engine/param_descriptors.h"

namespace {

bool fits(int reg, int bytes) { return reg >= 0 && 2 * reg + bytes <= kRegisterImageSize; }

std::uint64_t getLe64(const BYTE* p) {
  return static_cast<std::uint64_t>(gGetLe32(p)) | (static_cast<std::uint64_t>(gGetLe32(p + 4)) << 32);
}

void putLe64(BYTE* p, std::uint64_t v) {
  gPutLe32(p, static_cast<DWORD>(v));
  gPutLe32(p + 4, static_cast<DWORD>(v >> 32));
}

}  // namespace

void gSwapRegisterBytes(BYTE* block, int byteCount) {
  for (int i = 0; i + 1 < byteCount; i += 2) std::swap(block[i], block[i + 1]);
}

void RegisterImage::Clear() { std::memset(m_Bytes, 0, sizeof m_Bytes); }

void RegisterImage::SwapRegisters(int reg, int count) {
  if (count <= 0 || !fits(reg, 2 * count)) return;
  gSwapRegisterBytes(At(reg), 2 * count);
}

WORD RegisterImage::GetU16(int reg) const { return fits(reg, 2) ? gGetLe16(At(reg)) : 0; }

short RegisterImage::GetI16(int reg) const { return static_cast<short>(GetU16(reg)); }

DWORD RegisterImage::GetU32(int reg) const { return fits(reg, 4) ? gGetLe32(At(reg)) : 0; }

float RegisterImage::GetFloat(int reg) const { return std::bit_cast<float>(GetU32(reg)); }

double RegisterImage::GetDouble(int reg) const {
  return fits(reg, 8) ? std::bit_cast<double>(getLe64(At(reg))) : 0.0;
}

void RegisterImage::SetU16(int reg, WORD v) {
  if (fits(reg, 2)) gPutLe16(At(reg), v);
}

void RegisterImage::SetI16(int reg, short v) { SetU16(reg, static_cast<WORD>(v)); }

void RegisterImage::SetU32(int reg, DWORD v) {
  if (fits(reg, 4)) gPutLe32(At(reg), v);
}

void RegisterImage::SetFloat(int reg, float v) { SetU32(reg, std::bit_cast<DWORD>(v)); }

void RegisterImage::SetDouble(int reg, double v) {
  if (fits(reg, 8)) putLe64(At(reg), std::bit_cast<std::uint64_t>(v));
}

FileInfo FileInfo::FromBytes(const BYTE* p) {
  FileInfo f;
  f.m_Reserved = gGetLe16(p);
  f.m_Readable = gGetLe16(p + 2);
  f.m_RecordCount = gGetLe16(p + 4);
  f.m_RecordSize = gGetLe16(p + 6);
  f.m_Kind = gGetLe16(p + 8);
  return f;
}

void FileInfo::ToBytes(BYTE* p) const {
  gPutLe16(p, m_Reserved);
  gPutLe16(p + 2, m_Readable);
  gPutLe16(p + 4, m_RecordCount);
  gPutLe16(p + 6, m_RecordSize);
  gPutLe16(p + 8, m_Kind);
}

double SampleRecord::Value(int kind) const {
  switch (kind) {
    case 0: return m_Flow;
    case 1: return m_AdcCode;
    case 2: return m_RawFlow;
    case 3: return m_RawAdcCode;
    case 4: return m_CoilCurrent;
    default: return kind >= 5 && kind < kSampleValueCount ? m_RefFlow[kind - 5] : 0.0;
  }
}

void SampleRecord::SetValue(int kind, double v) {
  switch (kind) {
    case 0: m_Flow = v; break;
    case 1: m_AdcCode = v; break;
    case 2: m_RawFlow = v; break;
    case 3: m_RawAdcCode = v; break;
    case 4: m_CoilCurrent = v; break;
    default:
      if (kind >= 5 && kind < kSampleValueCount) m_RefFlow[kind - 5] = v;
  }
}

void SampleHistory::Clear() {
  for (SampleRecord& s : m_Samples) s = SampleRecord{};
  m_Count = 0;
}

void DeviceData::Clear() {
  std::memset(m_Text, 0, sizeof m_Text);
  m_Image.Clear();
  m_Files.clear();
}

std::string gMakeDeviceDesignation(const DeviceData& dev) {
  const RegisterImage& img = dev.m_Image;
  return gFormat("%s-%.2d-%d-%s", kModelName, img.GetU16(ParamRegister::kDiameter), img.GetU16(ParamRegister::kMaxFlow),
                 gDeviceClassText(img).c_str());
}

std::string gDeviceClassText(const RegisterImage& image) {
  const char code = static_cast<char>(image.GetU16(ParamRegister::kClass) & 0xFF);
  if (code == 0) return {};
  return gCp1251ToUtf8(std::string(1, code));
}
