// A statx result as the find record's head: attribute bits, file times and size.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/WinTypes.h"

namespace Quillet {
namespace Posix {

// What a directory read asks of statx: the head's fields, and the mode, owner and
// identity the entry's metadata keeps (the same call; the system has them at hand).
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME |
                                STATX_NLINK | STATX_UID | STATX_GID | STATX_INO | STATX_CTIME;

// p_strName is the entry's name (a leading '.' makes it hidden).
void FillAttributes(const struct statx& p_st, const char* p_strName, WIN32_FILE_ATTRIBUTE_DATA* p_pData);
// The mode, owner and identity the statx result holds; a group of fields the system
// did not give is left out whole.
void FillMetadata(const struct statx& p_st, ENTRY_METADATA* p_pMeta);

inline bool IsDotOrDotDot(const char* p_strName) {
  return p_strName[0] == '.' && (p_strName[1] == 0 || (p_strName[1] == '.' && p_strName[2] == 0));
}

}  // namespace Posix
}  // namespace Quillet
