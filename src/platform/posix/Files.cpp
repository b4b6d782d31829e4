/*
 * Gives a path's attributes, sequential and positional reads of a regular file, and symbolic-link
 * targets, resolving names relative to an open DirectoryHandle or the current directory. A path of
 * PATH_MAX bytes or more is opened through OpenPathAt, and the call then runs on that descriptor,
 * with errno kept across its close. FileReader holds one descriptor and the size seen at open.
 * Open must succeed before Read or ReadAt, and Close readies the reader for another Open.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatformConfig.h"
#include "platform/posix/Attributes.h"
#include "platform/posix/Descriptors.h"
#include "platform/posix/Errno.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

using namespace Posix;

// The long-path branches below split at PATH_MAX, so the build fails if kMaxPathBytes differs from
// it.
static_assert(kMaxPathBytes == PATH_MAX);

namespace {

// The last component of a path, for the hidden bit of a root.
const char* LastComponent(const std::string& p_strPath, std::string* p_pStorage) {
  size_t end = p_strPath.size();
  while (end > 0 && p_strPath[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && p_strPath[start - 1] != '/') --start;
  p_pStorage->assign(p_strPath, start, end - start);
  return p_pStorage->c_str();
}

// The descriptor entries are opened relative to: the directory's, or the current
// directory's for a full path. False when the directory is not open.
bool DirectoryFdOf(const DirectoryHandle* p_pDirectory, int* p_pnFd) {
  *p_pnFd = p_pDirectory != nullptr ? FdOf(p_pDirectory->GetHandle()) : AT_FDCWD;
  // Null means the current directory and always succeeds. A handle that is given but closed fails.
  return p_pDirectory == nullptr || p_pDirectory->IsOpen();
}

}  // namespace

// --- Attributes of a path ------------------------------------------------------------

HRESULT GetFileAttributesExW(const char16_t* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData, ENTRY_METADATA* p_pMeta) {
  const std::string path = SystemPath(p_strPath);
  struct statx st;
  int result;
  if (path.size() < PATH_MAX) {
    // Flags 0 follows a symbolic link at the end of the path.
    result = Sys::Statx(AT_FDCWD, path.c_str(), 0, kStatxMask, &st);
  } else {
    int fd = OpenPathAt(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC);
    // The empty name with AT_EMPTY_PATH stats the O_PATH descriptor itself.
    result = fd < 0 ? -1 : Sys::Statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st);
    int error = errno;
    CloseFd(fd);
    errno = error;
  }
  if (result != 0) return HResultFromErrno(errno);
  std::string name;
  FillAttributes(st, LastComponent(path, &name), p_pData);
  if (p_pMeta != nullptr) FillMetadata(st, p_pMeta);
  return S_OK;
}

// --- Content -----------------------------------------------------------------------

HRESULT FileReader::Open(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, bool p_bFollowLink) {
  // A reader that is already open must be closed before it can open again.
  if (m_hFile != FileHandle::Invalid) return E_FAIL;
  int dirFd;
  if (!DirectoryFdOf(p_pDirectory, &dirFd)) return E_FAIL;
  const std::string name = SystemPath(p_strName);
  // O_NONBLOCK keeps an open of a FIFO that replaced a file from waiting for a writer;
  // anything but a regular file is then refused.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (p_bFollowLink ? 0 : O_NOFOLLOW);
  int fd = OpenNoAtimeAt(dirFd, name.c_str(), flags);
  // ENOENT is split into path not found or file not found, depending on whether the parent exists.
  if (fd < 0) return errno == ENOENT ? MissingFileStatus(dirFd, name.c_str()) : HResultFromErrno(errno);
  struct stat st;
  // fstat checks what was actually opened, not the name, and directories, FIFOs and devices are
  // refused as access denied.
  if (Sys::FStat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFd(fd);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  m_hFile = HandleOf(fd);
  // This is the size at the moment of opening; the file may change afterwards.
  m_ullSize = static_cast<uint64_t>(st.st_size);
  return S_OK;
}

HRESULT FileReader::Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_hFile == FileHandle::Invalid) return E_FAIL;
  for (;;) {
    // Retries only on EINTR. A short read, or 0 at the end, is returned as success with its count.
    ssize_t n = Sys::Read(FdOf(m_hFile), p_pBuffer, p_nBytes);
    if (n >= 0) {
      *p_pnRead = static_cast<size_t>(n);
      return S_OK;
    }
    if (errno != EINTR) return HResultFromErrno(errno);
  }
}

HRESULT FileReader::ReadAt(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_hFile == FileHandle::Invalid) return E_FAIL;
  for (;;) {
    // Reads at an offset without moving the descriptor's position, so sequential Read calls are
    // not disturbed.
    ssize_t n = Sys::PRead(FdOf(m_hFile), p_pBuffer, p_nBytes, static_cast<off_t>(p_ullOffset));
    if (n >= 0) {
      *p_pnRead = static_cast<size_t>(n);
      return S_OK;
    }
    if (errno != EINTR) return HResultFromErrno(errno);
  }
}

void FileReader::Close() {
  CloseFd(FdOf(m_hFile));
  m_hFile = FileHandle::Invalid;
  m_ullSize = 0;
}

HRESULT ReadLink(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, void* p_pBuffer, size_t p_nSize,
                 size_t* p_pnLength) {
  *p_pnLength = 0;
  int dirFd;
  if (!DirectoryFdOf(p_pDirectory, &dirFd)) return E_FAIL;
  const std::string path = SystemPath(p_strName);
  char* buffer = static_cast<char*>(p_pBuffer);
  ssize_t n;
  if (path.size() < PATH_MAX) {
    // readlinkat adds no NUL and stops at p_nSize bytes, so the length returned may be a truncated
    // target.
    n = Sys::ReadLinkAt(dirFd, path.c_str(), buffer, p_nSize);
  } else {
    // For a long path, the parent is opened piece by piece and the link is read by its last
    // component; a slash at 0 keeps "/" as the parent.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return HResultFromErrno(ENAMETOOLONG);
    std::string parent = path.substr(0, slash == 0 ? 1 : slash);
    int fd = OpenPathAt(dirFd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HResultFromErrno(errno);
    n = Sys::ReadLinkAt(fd, path.c_str() + slash + 1, buffer, p_nSize);
    int error = errno;
    CloseFd(fd);
    errno = error;
  }
  if (n < 0) return HResultFromErrno(errno);
  *p_pnLength = static_cast<size_t>(n);
  return S_OK;
}

}  // namespace Quillet
