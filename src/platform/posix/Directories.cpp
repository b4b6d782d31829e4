/*
 * Opens directories as shared, reference-counted descriptors, lists them with getdents64 and statx
 * into find-style entries, and wraps single path calls (mkdir, rmdir, unlink, getcwd, known
 * folders), turning errno into an HRESULT. Copies of a DirectoryHandle share one Shared record,
 * and the descriptor is closed when Close drops the last reference. DirectoryReader::Open keeps
 * its own copy of the handle. Next refills the buffer from the kernel as records run out, stats
 * each name relative to the directory, and converts it into a UTF-16 name held in the reader's
 * buffers.
 */
#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "platform/posix/Attributes.h"
#include "platform/posix/Descriptors.h"
#include "platform/posix/Errno.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

using namespace Posix;

namespace {

constexpr size_t kDirectoryBufferSize = 64 * 1024;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The layout getdents64 fills.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // The name runs on past this declared byte, up to d_reclen, and ends in a NUL.
  char d_name[1];
};

// An environment value that names an absolute path, without trailing separators.
bool AbsoluteFromEnvironment(const char* p_strName, std::string* p_pstrPath) {
  const char* value = std::getenv(p_strName);
  if (value == nullptr || value[0] != '/') return false;
  *p_pstrPath = value;
  while (p_pstrPath->size() > 1 && p_pstrPath->back() == '/') p_pstrPath->pop_back();
  return true;
}

bool BelowHome(const char* p_strSubPath, std::string* p_pstrPath) {
  if (!AbsoluteFromEnvironment("HOME", p_pstrPath)) return false;
  // After trimming, only "/" still ends in '/', so HOME=/ gives "/Documents" and not
  // "//Documents".
  if (p_pstrPath->back() != '/') p_pstrPath->push_back('/');
  p_pstrPath->append(p_strSubPath);
  return true;
}

HRESULT StatusOf(int p_nResult) { return p_nResult == 0 ? S_OK : HResultFromErrno(errno); }

}  // namespace

// --- DirectoryHandle -------------------------------------------------------------------

struct DirectoryHandle::Shared {
  std::atomic<uint32_t> nReferences;
  int nFd;
};

DirectoryHandle::DirectoryHandle(const DirectoryHandle& p_other) : m_pShared(p_other.m_pShared) {
  if (m_pShared != nullptr) m_pShared->nReferences.fetch_add(1, std::memory_order_relaxed);
}

HRESULT DirectoryHandle::Adopt(FileHandle p_hDirectory) {
  // Kept before Close, which may close a descriptor and change errno; it still holds the failure
  // of the open that produced p_hDirectory.
  const int error = errno;
  Close();
  if (p_hDirectory == FileHandle::Invalid) return HResultFromErrno(error, ErrnoContext::OpenDirectory);
  // A new record starts with one reference. If it cannot be allocated, the descriptor handed in is
  // closed here.
  m_pShared = new (std::nothrow) Shared{{1}, FdOf(p_hDirectory)};
  if (m_pShared != nullptr) return S_OK;
  CloseFd(FdOf(p_hDirectory));
  return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
}

HRESULT DirectoryHandle::Open(const char16_t* p_strPath) {
  int fd = OpenNoAtimeAt(AT_FDCWD, SystemPath(p_strPath).c_str(), kDirectoryFlags);
  return Adopt(fd >= 0 ? HandleOf(fd) : FileHandle::Invalid);
}

HRESULT DirectoryHandle::OpenIn(const DirectoryHandle& p_parent, const char16_t* p_strName) {
  if (!p_parent.IsOpen()) {
    Close();
    return E_FAIL;
  }
  // With O_NOFOLLOW, a symbolic link in the parent fails to open instead of leading into another
  // directory.
  int fd = OpenNoAtimeAt(p_parent.m_pShared->nFd, SystemPath(p_strName).c_str(), kDirectoryFlags | O_NOFOLLOW);
  return Adopt(fd >= 0 ? HandleOf(fd) : FileHandle::Invalid);
}

void DirectoryHandle::Close() {
  Shared* shared = m_pShared;
  m_pShared = nullptr;
  // Only the holder that takes the count from 1 to 0 closes and frees. acq_rel makes the other
  // holders' earlier use visible before the close.
  if (shared != nullptr && shared->nReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    CloseFd(shared->nFd);
    delete shared;
  }
}

FileHandle DirectoryHandle::GetHandle() const {
  return m_pShared != nullptr ? HandleOf(m_pShared->nFd) : FileHandle::Invalid;
}

// --- DirectoryReader -------------------------------------------------------------------

struct DirectoryReader::Buffers {
  char aEntries[kDirectoryBufferSize];
  size_t nFill = 0;
  size_t nPos = 0;
  std::u16string strName;
};

DirectoryReader::DirectoryReader() = default;

DirectoryReader::~DirectoryReader() { delete m_pBuffers; }

HRESULT DirectoryReader::Open(const DirectoryHandle& p_directory) {
  // An open reader must be closed first. The buffers are kept across opens and only their
  // positions are reset.
  if (IsOpen() || !p_directory.IsOpen()) return E_FAIL;
  if (m_pBuffers == nullptr) {
    m_pBuffers = new (std::nothrow) Buffers;
    if (m_pBuffers == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  }
  m_pBuffers->nFill = 0;
  m_pBuffers->nPos = 0;
  // The copy adds a reference, so the directory stays open while it is read even if the caller
  // closes its own handle.
  m_directory = p_directory;
  return S_OK;
}

HRESULT DirectoryReader::Next(DirectoryEntry* p_pEntry) {
  if (!IsOpen()) return E_FAIL;
  const int fd = FdOf(m_directory.GetHandle());
  Buffers& b = *m_pBuffers;
  for (;;) {
    // The buffer is used up. getdents64 carries on from the descriptor's offset, and 0 bytes marks
    // the end, reported as S_FALSE.
    if (b.nPos >= b.nFill) {
      ssize_t n = Sys::GetDents64(fd, b.aEntries, kDirectoryBufferSize);
      if (n < 0) return HResultFromErrno(errno);
      if (n == 0) return S_FALSE;
      b.nFill = static_cast<size_t>(n);
      b.nPos = 0;
    }
    const auto* entry = reinterpret_cast<const LinuxDirent64*>(b.aEntries + b.nPos);
    // The position moves on before any continue, so a skipped record is not seen again.
    b.nPos += entry->d_reclen;
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    struct statx st;
    if (Sys::Statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) != 0) {
      // An entry removed between the listing and the stat is skipped, not treated as a failure.
      if (errno == ENOENT) continue;
      return HResultFromErrno(errno);
    }
    FillAttributes(st, name, &p_pEntry->data);
    FillMetadata(st, &p_pEntry->meta);
    // A UTF-16 name never has more units than its UTF-8 form has bytes.
    const size_t bytes = std::strlen(name);
    // The string only ever grows. pName points into it, so the name stays valid only until the
    // next call to Next.
    if (b.strName.size() < bytes) b.strName.resize(bytes);
    p_pEntry->nNameLength = static_cast<uint32_t>(Utf8ToUtf16(name, bytes, b.strName.data()));
    p_pEntry->pName = b.strName.data();
    return S_OK;
  }
}

void DirectoryReader::Close() { m_directory.Close(); }

// --- Directory helpers -------------------------------------------------------------------

HRESULT GetFileSystemIdW(const DirectoryHandle& p_parent, const char16_t* p_strName, uint64_t* p_pId) {
  if (!p_parent.IsOpen()) return E_FAIL;
  // An empty name asks about the parent itself through AT_EMPTY_PATH. The id puts the device major
  // in the upper 32 bits and the minor in the lower, so entries on one file system share it.
  const bool self = p_strName[0] == 0;
  struct statx st;
  if (Sys::Statx(FdOf(p_parent.GetHandle()), self ? "" : SystemPath(p_strName).c_str(),
                 AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (self ? AT_EMPTY_PATH : 0), STATX_TYPE, &st) != 0)
    return HResultFromErrno(errno);
  *p_pId = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  return S_OK;
}

HRESULT GetCurrentDirectoryW(std::u16string* p_pstrPath) {
  // Starts at 256 bytes and doubles on each ERANGE (256, 512, 1024) until the path fits.
  std::vector<char> buffer(256);
  for (;;) {
    if (Sys::GetCwd(buffer.data(), buffer.size()) != nullptr) {
      *p_pstrPath = Utf8ToUtf16(std::string(buffer.data()));
      return S_OK;
    }
    if (errno != ERANGE) return HResultFromErrno(errno);
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT CreateDirectoryW(const char16_t* p_strPath) { return StatusOf(Sys::MkDir(SystemPath(p_strPath).c_str(), 0777)); }

HRESULT RemoveDirectoryW(const char16_t* p_strPath) { return StatusOf(Sys::RmDir(SystemPath(p_strPath).c_str())); }

HRESULT DeleteFileW(const char16_t* p_strPath) {
  // unlink of a directory is refused by the system (EISDIR), as DeleteFile refuses it.
  return StatusOf(Sys::Unlink(SystemPath(p_strPath).c_str()));
}

bool IsSymbolicLinkW(const char16_t* p_strPath) {
  struct statx st;
  // AT_SYMLINK_NOFOLLOW looks at the link itself, and any failure counts as "not a link".
  return Sys::Statx(AT_FDCWD, SystemPath(p_strPath).c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0 &&
         S_ISLNK(st.stx_mode);
}

HRESULT GetKnownFolderPathW(KnownFolder p_folder, std::u16string* p_pstrPath) {
  std::string path;
  bool found = false;
  switch (p_folder) {
    case KnownFolder::Profile: found = AbsoluteFromEnvironment("HOME", &path); break;
    case KnownFolder::LocalAppData:
    case KnownFolder::RoamingAppData:
      // Both application-data folders resolve to one place: XDG_DATA_HOME when it is absolute,
      // else HOME/.local/share.
      found = AbsoluteFromEnvironment("XDG_DATA_HOME", &path) || BelowHome(".local/share", &path);
      break;
    case KnownFolder::ProgramData:
      path = "/usr/share";
      found = true;
      break;
    case KnownFolder::Documents: found = BelowHome("Documents", &path); break;
    case KnownFolder::Desktop: found = BelowHome("Desktop", &path); break;
    case KnownFolder::Temp:
      // A TMPDIR that is not absolute is ignored, and /tmp is used instead, so Temp always
      // succeeds.
      if (!AbsoluteFromEnvironment("TMPDIR", &path)) path = "/tmp";
      found = true;
      break;
    default: return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  }
  // Reached when HOME, or the XDG variable together with HOME, is unset or not absolute.
  if (!found) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *p_pstrPath = Utf8ToUtf16(path);
  return S_OK;
}

}  // namespace Quillet
