// What the POSIX files share: descriptors inside the opaque FileHandle, the UTF-8
// form of a UTF-16 path, and opens of paths of any length.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>

#include "platform/FileHandle.h"
#include "platform/WinTypes.h"

namespace Quillet {
namespace Posix {

inline int FdOf(FileHandle p_h) { return static_cast<int>(static_cast<intptr_t>(p_h)); }
inline FileHandle HandleOf(int p_nFd) { return p_nFd < 0 ? FileHandle::Invalid : static_cast<FileHandle>(p_nFd); }

// The system's bytes of a UTF-16 path or name.
std::string SystemPath(const char16_t* p_strPath);

// Closes a descriptor (never AT_FDCWD).
void CloseFd(int p_nFd);

// openat for a path of any length: a path beyond the system's limit is opened piece
// by piece, each piece ending at a '/' and shorter than the limit. p_nDirFd stays open.
int OpenPathAt(int p_nDirFd, const char* p_strPath, int p_nFlags);
// The same with O_NOATIME where the caller may use it, else without.
int OpenNoAtimeAt(int p_nDirFd, const char* p_strPath, int p_nFlags);

// The status of an open of p_strPath inside p_nDirFd that failed with ENOENT: a missing
// directory on the way is "path not found", as a Windows open reports it; a missing
// last component is "file not found".
HRESULT MissingFileStatus(int p_nDirFd, const char* p_strPath);

}  // namespace Posix
}  // namespace Quillet
