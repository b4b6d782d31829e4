// The parts of the file services that every platform's implementation shares.
#include "platform/Files.h"

namespace Quillet {

uint32_t GetFileAttributesW(const char16_t* p_strPath) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(p_strPath, &data) >= 0 ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

FileReader::~FileReader() { Close(); }

}  // namespace Quillet
