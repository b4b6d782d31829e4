// Takes a snapshot of one tree and stores it as a checksum file, the way
// Calculate-Checksum and Store-Data do: quillet_store_tree <kind> <tree> <file>.
// Built for every platform, so that the files two engines write for the same tree can
// be compared. Error lines go to stderr; the exit code is 0 only when the file was
// written.
#include <cstdio>
#include <memory>
#include <string>

#include "commands/CalculateChecksum.h"
#include "commands/StoreData.h"
#include "foundation/FileSystemHelpers.h"
#include "platform/Host.h"
#include "platform/Utf.h"
#include "scan/State.h"

using namespace Quillet;

namespace {

class ConsoleHost : public Host {
 public:
  ConsoleHost() : m_strLocation(Path::_PathGetCurrentDirectoryW().GetString()) {}
  bool WriteErrorLine(const char16_t* p_strText, uint32_t p_nLength, const ErrorSubject&) override {
    std::fprintf(stderr, "%s\n", Utf16ToUtf8(p_strText, p_nLength).c_str());
    return true;
  }
  bool WriteProgress(uint64_t, int32_t, const char16_t*, uint32_t, const char16_t*, uint32_t) override { return true; }
  const char16_t* CurrentLocation() override { return m_strLocation.c_str(); }
  bool IsStopping() override { return false; }

 private:
  std::u16string m_strLocation;
};

}  // namespace

int main(int p_nArgs, char** p_aArgs) {
  if (p_nArgs != 4 || std::string(p_aArgs[1]).size() != 1) {
    std::fprintf(stderr, "usage: quillet_store_tree <c|m|d|n> <tree> <checksum file>\n");
    return 2;
  }
  ConsoleHost host;
  const std::u16string tree = Utf8ToUtf16(std::string(p_aArgs[2]));
  const std::u16string file = Utf8ToUtf16(std::string(p_aArgs[3]));
  const char16_t* paths[] = {tree.c_str()};
  std::unique_ptr<State> state;
  if (CalculateChecksum(host, paths, 1, static_cast<char16_t>(p_aArgs[1][0]), false, false, state) !=
          CommandStatus::Ok ||
      state == nullptr)
    return 1;
  return StoreData(host, *state, file.c_str()) == CommandStatus::Ok ? 0 : 1;
}
