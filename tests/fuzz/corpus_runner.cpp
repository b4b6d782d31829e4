// Runs every file of the given folders through the checksum-file reader and checks
// its property; the fuzz corpus and every recorded crash become an ordinary test.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ReaderProperty.h"

int main(int argc, char** argv) {
  int files = 0;
  int failures = 0;
  for (int k = 1; k < argc; ++k) {
    std::error_code error;
    if (!std::filesystem::is_directory(argv[k], error)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(argv[k])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++files;
      if (!QuilletFuzz::ReaderKeepsItsProperty(bytes.data(), bytes.size())) {
        std::printf("property broken by %s\n", entry.path().c_str());
        ++failures;
      }
    }
  }
  std::printf("%d files, %d failures\n", files, failures);
  return failures == 0 && files > 0 ? 0 : 1;
}
