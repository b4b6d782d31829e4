/*
 * Implements the scan's file-system services on Linux: listing a directory with getdents64 and one
 * statx per entry, the attributes of a root path, and reading a file's bytes or a link's target.
 * Every system call goes through the SysCalls table from GetSysCalls(), and errno becomes an
 * HRESULT or a Win32 code. Opens go through OpenPathAt, which splits a path longer than PATH_MAX
 * into pieces opened relative to one another. DirectoryReader::Open may take a DirectoryAnchors,
 * so that a deep walk opens each level relative to a kept ancestor.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/FileTime.h"
#include "platform/SysCalls.h"
#include "platform/Utf.h"

namespace Quillet {

namespace {

// Each reader allocates this on its first Open and reuses it until destruction; getdents64 fills
// it with as many records as fit.
constexpr size_t kDirectoryBufferSize = 64 * 1024;
// Not every file system supplies STATX_BTIME, which is why FillAttributes checks stx_mask before
// using the birth time.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// The layout getdents64 fills.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  // d_reclen is the whole record's length, padding included, so Next steps from record to record
  // by it; d_name is NUL-terminated and runs past its declared single byte.
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

FILETIME FromStatx(const struct statx_timestamp& p_ts) { return FileTimeStructFromUnix(p_ts.tv_sec, p_ts.tv_nsec); }

bool IsDotOrDotDot(const char* p_strName) {
  return p_strName[0] == '.' && (p_strName[1] == 0 || (p_strName[1] == '.' && p_strName[2] == 0));
}

// Maps a statx result to the find record's head; p_strName is the entry's name (a
// leading '.' makes it hidden).
void FillAttributes(const struct statx& p_st, const char* p_strName, WIN32_FILE_ATTRIBUTE_DATA* p_pData) {
  uint32_t attributes = 0;
  uint64_t size = 0;
  // The type decides the bits: a directory gets DIRECTORY and size 0, a link gets REPARSE_POINT
  // and its stx_size, a regular file its size, and a FIFO, socket or device gets SYSTEM and size
  // 0.
  switch (p_st.stx_mode & S_IFMT) {
    case S_IFDIR: attributes |= FILE_ATTRIBUTE_DIRECTORY; break;
    case S_IFLNK:
      attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      size = p_st.stx_size;
      break;
    case S_IFREG: size = p_st.stx_size; break;
    default: attributes |= FILE_ATTRIBUTE_SYSTEM; break;
  }
  if (p_strName[0] == '.' && !IsDotOrDotDot(p_strName)) attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Read-only only when nobody has a write bit: mode 0444 sets it, 0644 does not.
  if ((p_st.stx_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  p_pData->dwFileAttributes = attributes;
  // Creation time is 0 when the file system returned no birth time.
  p_pData->ftCreationTime = (p_st.stx_mask & STATX_BTIME) != 0 ? FromStatx(p_st.stx_btime) : FILETIME{0, 0};
  p_pData->ftLastAccessTime = FromStatx(p_st.stx_atime);
  p_pData->ftLastWriteTime = FromStatx(p_st.stx_mtime);
  // Example: 5 GiB = 0x140000000 gives high 1 and low 0x40000000.
  p_pData->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  p_pData->nFileSizeLow = static_cast<uint32_t>(size);
}

void CloseFd(int p_nFd) {
  // Accepts -1 from a failed open and AT_FDCWD, so callers close whatever fd they hold without
  // checking it.
  if (p_nFd >= 0 && p_nFd != AT_FDCWD) GetSysCalls().pClose(p_nFd);
}

// openat for a path of any length: a path beyond the system's limit is opened piece
// by piece, each piece ending at a '/' and shorter than the limit. p_nDirFd stays open.
int OpenPathAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  SysCalls& sys = GetSysCalls();
  size_t length = std::strlen(p_strPath);
  if (length < PATH_MAX) return sys.pOpenAt(p_nDirFd, p_strPath, p_nFlags);
  int dirFd = p_nDirFd;
  const char* rest = p_strPath;
  std::string piece;
  while (length >= PATH_MAX) {
    // Cut at the last '/' among the first PATH_MAX - 1 bytes, so each piece fits the limit; with
    // no '/' there after the first byte, ENAMETOOLONG is reported.
    size_t cut = PATH_MAX - 1;
    while (cut > 0 && rest[cut] != '/') --cut;
    if (cut == 0) {
      if (dirFd != p_nDirFd) CloseFd(dirFd);
      errno = ENAMETOOLONG;
      return -1;
    }
    piece.assign(rest, cut);
    // Intermediate pieces are opened as O_PATH directories only to anchor the next piece, and a
    // link in them is followed; a leading '/' makes the first piece absolute.
    int next = sys.pOpenAt(dirFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // errno is saved before closing the previous piece, since close may change it.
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
  // A path ending in slashes leaves rest empty, so the last directory itself is opened as ".".
  int fd = sys.pOpenAt(dirFd, *rest != 0 ? rest : ".", p_nFlags);
  int error = errno;
  if (dirFd != p_nDirFd) CloseFd(dirFd);
  errno = error;
  return fd;
}

int OpenPath(const char* p_strPath, int p_nFlags) { return OpenPathAt(AT_FDCWD, p_strPath, p_nFlags); }

// Opens with O_NOATIME where the caller may use it, else without.
int OpenNoAtimeAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  // O_NOATIME fails with EPERM when the caller neither owns the file nor is privileged; the open
  // is then retried without it.
  int fd = OpenPathAt(p_nDirFd, p_strPath, p_nFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = OpenPathAt(p_nDirFd, p_strPath, p_nFlags);
  return fd;
}

int OpenNoAtime(const char* p_strPath, int p_nFlags) { return OpenNoAtimeAt(AT_FDCWD, p_strPath, p_nFlags); }

// The status of an open that failed with ENOENT: a missing directory on the way is
// "path not found", as a Windows open reports it; a missing last component is "file
// not found".
HRESULT MissingFileStatus(const char* p_strPath) {
  const char* slash = std::strrchr(p_strPath, '/');
  if (slash == nullptr) return HResultFromErrno(ENOENT);
  // The parent of "/x" is "/"; that of "/a/b/c" is "/a/b".
  std::string parent(p_strPath, slash == p_strPath ? 1 : static_cast<size_t>(slash - p_strPath));
  int fd = OpenPath(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Only ENOENT on the parent means a directory on the way is missing; any other failure of the
  // probe keeps file not found.
  bool parentMissing = fd < 0 && errno == ENOENT;
  CloseFd(fd);
  return parentMissing ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : HResultFromErrno(ENOENT);
}

// The last component of a path, for the hidden bit of a root.
const char* LastComponent(const char* p_strPath, std::string* p_pStorage) {
  size_t end = std::strlen(p_strPath);
  while (end > 0 && p_strPath[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && p_strPath[start - 1] != '/') --start;
  p_pStorage->assign(p_strPath + start, end - start);
  return p_pStorage->c_str();
}

}  // namespace

// --- DirectoryAnchors ----------------------------------------------------------------

DirectoryAnchors::~DirectoryAnchors() {
  for (const Anchor& anchor : m_aAnchors) CloseFd(anchor.nFd);
}

int DirectoryAnchors::Open(const char* p_strPath, int p_nFlags) {
  // Only the first call may follow a link at its last component; every later directory is opened
  // with O_NOFOLLOW.
  if (m_bRootOpened) p_nFlags |= O_NOFOLLOW;
  m_bRootOpened = true;
  const size_t length = std::strlen(p_strPath);
  // Pops anchors that are neither p_strPath nor an ancestor of it; a match must end at '/' or the
  // string's end, so anchor "/a/b" does not cover "/a/bc". The stack stays a chain of nested
  // directories, deepest last.
  while (!m_aAnchors.empty()) {
    const std::string& base = m_aAnchors.back().strPath;
    if (length >= base.size() && std::memcmp(p_strPath, base.data(), base.size()) == 0 &&
        (p_strPath[base.size()] == '/' || p_strPath[base.size()] == 0))
      break;
    CloseFd(m_aAnchors.back().nFd);
    m_aAnchors.pop_back();
  }
  int dirFd = AT_FDCWD;
  size_t baseLength = 0;
  const char* rest = p_strPath;
  if (!m_aAnchors.empty()) {
    dirFd = m_aAnchors.back().nFd;
    baseLength = m_aAnchors.back().strPath.size();
    rest = p_strPath + baseLength;
    while (*rest == '/') ++rest;
  }
  int fd = OpenNoAtimeAt(dirFd, rest, p_nFlags);
  // Example: with a 1100-byte anchor, a 1900-byte level is opened relative to it and not kept,
  // while a 2200-byte level becomes the next anchor.
  if (fd >= 0 && length - baseLength >= kAnchorSpacing) {
    // The anchor needs its own duplicate because the reader closes the returned fd; a failed dup
    // or push_back only leaves no anchor.
    int anchor = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (anchor >= 0) {
      try {
        m_aAnchors.push_back({std::string(p_strPath, length), anchor});
      } catch (...) {
        CloseFd(anchor);
      }
    }
  }
  return fd;
}

// --- DirectoryReader -----------------------------------------------------------------

DirectoryReader::~DirectoryReader() {
  // Close keeps the buffer for reuse, so it is freed only here.
  Close();
  std::free(m_pBuffer);
}

HRESULT DirectoryReader::Open(const char* p_strPath, DirectoryAnchors* p_pAnchors) {
  if (m_nFd >= 0) return E_FAIL;
  if (m_pBuffer == nullptr) {
    m_pBuffer = static_cast<char*>(std::malloc(kDirectoryBufferSize));
    if (m_pBuffer == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  }
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = p_pAnchors != nullptr ? p_pAnchors->Open(p_strPath, kFlags) : OpenNoAtime(p_strPath, kFlags);
  if (fd < 0) return HResultFromErrno(errno, ErrnoContext::OpenDirectory);
  m_nFd = fd;
  m_nFill = 0;
  m_nPos = 0;
  return S_OK;
}

HRESULT DirectoryReader::Next(DirectoryEntry* p_pEntry) {
  if (m_nFd < 0) return E_FAIL;
  SysCalls& sys = GetSysCalls();
  for (;;) {
    // Refills only once every record in the buffer was consumed; a return of 0 from getdents64
    // marks the end.
    if (m_nPos >= m_nFill) {
      ssize_t n = sys.pGetDents(m_nFd, m_pBuffer, kDirectoryBufferSize);
      if (n < 0) return HResultFromErrno(errno);
      if (n == 0) return S_FALSE;
      m_nFill = static_cast<size_t>(n);
      m_nPos = 0;
    }
    const auto* entry = reinterpret_cast<const LinuxDirent64*>(m_pBuffer + m_nPos);
    // The position advances before the filters, so a skipped record is never looked at again.
    m_nPos += entry->d_reclen;
    // The name points into the buffer, so it lasts only until the next call that may refill it.
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    struct statx st;
    // Relative to the open directory, without following a link or triggering an automount, so a
    // link reports its own attributes.
    if (sys.pStatx(m_nFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) != 0) {
      // The entry was removed between getdents64 and statx.
      if (errno == ENOENT) continue;
      return HResultFromErrno(errno);
    }
    FillAttributes(st, name, &p_pEntry->data);
    p_pEntry->pName = name;
    p_pEntry->nNameLength = std::strlen(name);
    return S_OK;
  }
}

void DirectoryReader::Close() {
  CloseFd(m_nFd);
  m_nFd = -1;
  m_nFill = 0;
  m_nPos = 0;
}

// --- Attributes of a path ------------------------------------------------------------

bool GetFileAttributesExA(const char* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData, uint32_t* p_pulError) {
  SysCalls& sys = GetSysCalls();
  struct statx st;
  int result;
  if (std::strlen(p_strPath) < PATH_MAX) {
    // Flags 0: a link is followed, giving its target's attributes.
    result = sys.pStatx(AT_FDCWD, p_strPath, 0, kStatxMask, &st);
  } else {
    // A long path is opened piecewise with O_PATH and then stat'ed through the fd with
    // AT_EMPTY_PATH.
    int fd = OpenPath(p_strPath, O_PATH | O_CLOEXEC);
    result = fd < 0 ? -1 : sys.pStatx(fd, "", AT_EMPTY_PATH, kStatxMask, &st);
    int error = errno;
    CloseFd(fd);
    errno = error;
  }
  if (result != 0) {
    if (p_pulError != nullptr) *p_pulError = Win32FromErrno(errno);
    return false;
  }
  std::string name;
  // The hidden bit comes from the path's last component, not from a link's target.
  FillAttributes(st, LastComponent(p_strPath, &name), p_pData);
  if (p_pulError != nullptr) *p_pulError = ERROR_SUCCESS;
  return true;
}

uint32_t GetFileAttributesA(const char* p_strPath, uint32_t* p_pulError) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExA(p_strPath, &data, p_pulError) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool GetFileAttributesExW(const char16_t* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData, uint32_t* p_pulError) {
  // The converted temporary lives until the call returns, so its c_str stays valid throughout.
  return GetFileAttributesExA(Utf16ToUtf8(p_strPath).c_str(), p_pData, p_pulError);
}

uint32_t GetFileAttributesW(const char16_t* p_strPath, uint32_t* p_pulError) {
  return GetFileAttributesA(Utf16ToUtf8(p_strPath).c_str(), p_pulError);
}

// --- Content -----------------------------------------------------------------------

FileReader::~FileReader() { Close(); }

HRESULT FileReader::Open(const char* p_strPath, bool p_bFollowLink) {
  if (m_nFd >= 0) return E_FAIL;
  // O_NONBLOCK keeps an open of a FIFO that replaced a file from waiting for a writer;
  // anything but a regular file is then refused.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (p_bFollowLink ? 0 : O_NOFOLLOW);
  // O_NOFOLLOW makes a link at the last component fail the open; O_NOCTTY keeps a terminal from
  // becoming the controlling terminal.
  int fd = OpenNoAtime(p_strPath, flags);
  if (fd < 0) return errno == ENOENT ? MissingFileStatus(p_strPath) : HResultFromErrno(errno);
  struct stat st;
  // O_NONBLOCK stays set; it does not change reads of a regular file, the only kind kept.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFd(fd);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  m_nFd = fd;
  m_ullSize = static_cast<uint64_t>(st.st_size);
  return S_OK;
}

HRESULT FileReader::Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_nFd < 0) return E_FAIL;
  for (;;) {
    ssize_t n = GetSysCalls().pRead(m_nFd, p_pBuffer, p_nBytes);
    if (n >= 0) {
      *p_pnRead = static_cast<size_t>(n);
      return S_OK;
    }
    // An interrupted read is retried; a short count is returned as it is.
    if (errno != EINTR) return HResultFromErrno(errno);
  }
}

void FileReader::Close() {
  CloseFd(m_nFd);
  m_nFd = -1;
  m_ullSize = 0;
}

HRESULT ReadLink(const char* p_strPath, char* p_pBuffer, size_t p_nSize, size_t* p_pnLength) {
  *p_pnLength = 0;
  SysCalls& sys = GetSysCalls();
  ssize_t n;
  if (std::strlen(p_strPath) < PATH_MAX) {
    // readlinkat writes no terminator and cuts a long text without an error, which is why a full
    // buffer may mean a cut text.
    n = sys.pReadLinkAt(AT_FDCWD, p_strPath, p_pBuffer, p_nSize);
  } else {
    // A long path is split at its last '/': "/deep/.../link" gives parent "/deep/..." and name
    // "link", read relative to the parent opened piecewise.
    std::string parent(p_strPath);
    size_t slash = parent.find_last_of('/');
    if (slash == std::string::npos) return HResultFromErrno(ENAMETOOLONG);
    std::string name = parent.substr(slash + 1);
    parent.resize(slash == 0 ? 1 : slash);
    int fd = OpenPath(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HResultFromErrno(errno);
    n = sys.pReadLinkAt(fd, name.c_str(), p_pBuffer, p_nSize);
    int error = errno;
    CloseFd(fd);
    errno = error;
  }
  if (n < 0) return HResultFromErrno(errno);
  *p_pnLength = static_cast<size_t>(n);
  return S_OK;
}

}  // namespace Quillet
