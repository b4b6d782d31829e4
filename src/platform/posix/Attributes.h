// A statx result as the find record's head: attribute bits, file times and size.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/WinTypes.h"

namespace Quillet {
namespace Posix {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// p_strName is the entry's name (a leading '.' makes it hidden).
void FillAttributes(const struct statx& p_st, const char* p_strName, WIN32_FILE_ATTRIBUTE_DATA* p_pData);

inline bool IsDotOrDotDot(const char* p_strName) {
  return p_strName[0] == '.' && (p_strName[1] == 0 || (p_strName[1] == '.' && p_strName[2] == 0));
}

}  // namespace Posix
}  // namespace Quillet
