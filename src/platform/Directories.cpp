// The parts of the directory services that every platform's implementation shares.
#include "platform/Directories.h"

namespace Quillet {

HRESULT DirectoryReader::Open(const char16_t* p_strPath) {
  if (IsOpen()) return E_FAIL;
  DirectoryHandle directory;
  HRESULT status = directory.Open(p_strPath);
  return status < 0 ? status : Open(directory);
}

}  // namespace Quillet
