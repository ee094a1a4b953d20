#include "common/encoding.h"

#include <iconv.h>
#include <cerrno>

namespace {

constexpr char kReplacement = '?';

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The length of the well-formed UTF-8 sequence at the start of s, or 0 when it is broken, so that
// an unmappable character costs one "?" and a broken byte costs one "?" as well.
size_t utf8SequenceLength(const char* s, size_t left) {
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  size_t n = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    n = 4;
  else
    return 0;
  if (n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  return n;
}

size_t skipAfterError(bool fromUtf8, const char* s, size_t left) {
  if (!fromUtf8) return 1;
  const size_t n = utf8SequenceLength(s, left);
  return n == 0 ? 1 : n;
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The descriptors of one thread, one per direction, opened when first needed: iconv keeps its
// state in the descriptor, so no two threads share one, and every log line of the link passes here.
class CThreadDescriptors {
 public:
  CThreadDescriptors() = default;
  ~CThreadDescriptors() {
    for (iconv_t cd : m_Cd)
      if (cd != kNoDescriptor) iconv_close(cd);
  }
  CThreadDescriptors(const CThreadDescriptors&) = delete;
  CThreadDescriptors& operator=(const CThreadDescriptors&) = delete;

  // The descriptor in its initial state, or kNoDescriptor when iconv cannot convert.
  iconv_t Get(bool fromUtf8, const char* to, const char* from) {
    iconv_t& cd = m_Cd[fromUtf8 ? 1 : 0];
    if (cd == kNoDescriptor) cd = iconv_open(to, from);
    if (cd != kNoDescriptor) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

 private:
  iconv_t m_Cd[2] = {kNoDescriptor, kNoDescriptor};
};

std::string convertSpan(std::string_view in, const char* to, const char* from, bool fromUtf8) {
  thread_local CThreadDescriptors descriptors;
  iconv_t cd = descriptors.Get(fromUtf8, to, from);
  std::string out;
  if (cd == kNoDescriptor) {
    for (char c : in) out += static_cast<unsigned char>(c) < 0x80 ? c : kReplacement;
    return out;
  }
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[1024];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut off at the end): one "?" for the offending character.
    const size_t skip = skipAfterError(fromUtf8, src, srcLeft);
    out += kReplacement;
    src += skip;
    srcLeft -= skip;
  }
  return out;
}

bool isAsciiChar(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Both encodings hold ASCII as it is, so only the stretch from the first character beyond it to
// the last goes through iconv: a traffic line is mostly hex digits.
std::string convert(std::string_view in, const char* to, const char* from, bool fromUtf8) {
  if (isAscii(in)) return std::string(in);
  size_t first = 0;
  while (isAsciiChar(in[first])) ++first;
  size_t end = in.size();
  while (isAsciiChar(in[end - 1])) --end;
  std::string out(in.substr(0, first));
  out += convertSpan(in.substr(first, end - first), to, from, fromUtf8);
  out += in.substr(end);
  return out;
}

}  // namespace

std::string gCp1251ToUtf8(std::string_view cp1251) { return convert(cp1251, "UTF-8", "CP1251", false); }

std::string gUtf8ToCp1251(std::string_view utf8) { return convert(utf8, "CP1251", "UTF-8", true); }
