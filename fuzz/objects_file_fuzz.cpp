// The device list file Base/Objects.bin, whatever its bytes, through the list's own load and save:
// load takes what the bytes hold in full, with the ranged fields within their ranges, a save of
// that list writes the exact file of those records, and loading the saved file gives the same
// list back.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "app/object_list.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string g_Folder;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/q8-fuzz-objects-XXXXXX";
  g_Folder = mkdtemp(pattern);
  mkdir((g_Folder + "/Base").c_str(), 0755);
  // The folder goes when the run ends, however it ends short of a crash.
  std::atexit([] {
    unlink(CObjectList::FilePath(g_Folder).c_str());
    rmdir((g_Folder + "/Base").c_str());
    rmdir(g_Folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = CObjectList::FilePath(g_Folder);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  CObjectList list;
  Q8_FUZZ_CHECK(list.Load(g_Folder), "a readable file did not load");
  Q8_FUZZ_CHECK(list.m_Records == gParseObjectsFile(bytes), "load and the file parser disagree");
  const size_t whole = size > kObjectsHeaderSize ? (size - kObjectsHeaderSize) / kObjectRecordSize : 0;
  Q8_FUZZ_CHECK(list.m_Records.size() <= whole, "more records than the file holds in full");
  for (const ObjectRecord& r : list.m_Records)
    Q8_FUZZ_CHECK(kObjectIpPortRange.Holds(r.IpPort) && kObjectIpProtocolRange.Holds(r.IpProtocol),
                  "a port or IP protocol that the node dialog cannot show was taken as it stood");

  Q8_FUZZ_CHECK(list.Save(g_Folder), "the list could not be saved");
  const std::string saved = ReadAll(path);
  Q8_FUZZ_CHECK(saved.size() == kObjectsHeaderSize + list.m_Records.size() * kObjectRecordSize,
                "saved file has the wrong length");
  Q8_FUZZ_CHECK(saved == gObjectsFileBytes(list.m_Records), "saved file differs from its records");
  CObjectList again;
  Q8_FUZZ_CHECK(again.Load(g_Folder), "the saved file did not load");
  Q8_FUZZ_CHECK(again.m_Records == list.m_Records, "a list saved and loaded is not the same list");
  // Every text field reads as at most 63 bytes, terminator or not.
  for (const ObjectRecord& r : again.m_Records) {
    for (const ObjectText* t : {&r.Name, &r.Address, &r.Note, &r.IpAddress, &r.Phone})
      Q8_FUZZ_CHECK(gObjectText(*t).size() <= 3 * (kObjectTextSize - 1), "text field read past its room");
  }
  return 0;
}
