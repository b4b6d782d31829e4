/*
 * Converts UTF-16 paths to the system's bytes, closes descriptors while counting each release, and
 * opens paths of PATH_MAX bytes or more by walking their directories one piece at a time.
 * OpenNoAtimeAt and MissingFileStatus both go through OpenPathAt. Every intermediate descriptor
 * the walk opens is closed before it returns, while the caller's directory descriptor is never
 * closed.
 */
#include "platform/posix/Descriptors.h"

#include <limits.h>

#include <cerrno>
#include <cstring>

#include "platform/DescriptorLimit.h"
#include "platform/Utf.h"
#include "platform/posix/Errno.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {
namespace Posix {

std::string SystemPath(const char16_t* p_strPath) { return Utf16ToUtf8(p_strPath); }

void CloseFd(int p_nFd) {
  // Negative values and AT_FDCWD are not descriptors of our own, so they are neither closed nor
  // counted as released.
  if (p_nFd < 0 || p_nFd == AT_FDCWD) return;
  Sys::Close(p_nFd);
  NoteDescriptorsReleased(1);
}

int OpenPathAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  size_t length = std::strlen(p_strPath);
  if (length < PATH_MAX) return Sys::OpenAt(p_nDirFd, p_strPath, p_nFlags);
  int dirFd = p_nDirFd;
  const char* rest = p_strPath;
  std::string piece;
  while (length >= PATH_MAX) {
    size_t cut = PATH_MAX - 1;
    while (cut > 0 && rest[cut] != '/') --cut;
    if (cut == 0) {
      if (dirFd != p_nDirFd) CloseFd(dirFd);
      errno = ENAMETOOLONG;
      return -1;
    }
    piece.assign(rest, cut);
    int next = Sys::OpenAt(dirFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Kept before CloseFd, whose close may overwrite errno.
    int error = errno;
    if (dirFd != p_nDirFd) CloseFd(dirFd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    dirFd = next;
    while (rest[cut] == '/') ++cut;
    rest += cut;
    length -= cut;
  }
  // A tail of nothing but slashes leaves an empty rest, so "." opens the last directory reached.
  int fd = Sys::OpenAt(dirFd, *rest != 0 ? rest : ".", p_nFlags);
  int error = errno;
  if (dirFd != p_nDirFd) CloseFd(dirFd);
  errno = error;
  return fd;
}

int OpenNoAtimeAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  int fd = OpenPathAt(p_nDirFd, p_strPath, p_nFlags | O_NOATIME);
  // EPERM from O_NOATIME means the caller does not own the file; the open is tried again without
  // it.
  if (fd < 0 && errno == EPERM) fd = OpenPathAt(p_nDirFd, p_strPath, p_nFlags);
  return fd;
}

HRESULT MissingFileStatus(int p_nDirFd, const char* p_strPath) {
  const char* slash = std::strrchr(p_strPath, '/');
  if (slash == nullptr) return HResultFromErrno(ENOENT);
  // A slash at the start keeps "/" as the parent instead of an empty string.
  std::string parent(p_strPath, slash == p_strPath ? 1 : static_cast<size_t>(slash - p_strPath));
  int fd = OpenPathAt(p_nDirFd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool parentMissing = fd < 0 && errno == ENOENT;
  CloseFd(fd);
  return parentMissing ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : HResultFromErrno(ENOENT);
}

}  // namespace Posix
}  // namespace Quillet
