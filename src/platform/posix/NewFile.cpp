// The POSIX new file: O_TMPFILE where the file system has it, published with linkat;
// else a named temporary file published with renameat2(RENAME_NOREPLACE), or with
// link where that flag is unknown. Replacing follows the target's links to the file
// they name, refuses anything but a regular file there, gives the new file the old
// one's owner, extended attributes (its ACL among them) and mode before any byte is
// written, and names the unnamed file only for the rename over it, so a store that is
// killed leaves nothing behind.
#include "platform/NewFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/Utf.h"
#include "platform/posix/BackgroundSync.h"
#include "platform/posix/Descriptors.h"
#include "platform/posix/Errno.h"
#include "platform/posix/ExtendedAttributes.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

using namespace Posix;

namespace {

constexpr uint64_t kWritebackStep = 8u << 20;
// How much is written between two requests to the background sync; the first comes
// only once a file is this large.
constexpr uint64_t kBackgroundSyncStep = 16u << 20;

std::string DirectoryOf(const std::string& p_strPath) {
  size_t slash = p_strPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p_strPath.substr(0, slash);
}

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (Sys::GetRandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits ^= static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid()) << 32;
  }
  return bits;
}

std::string TemporaryName(const std::string& p_strDirectory) {
  static const char kHex[] = "0123456789abcdef";
  const uint64_t bits = RandomBits();
  std::string name = p_strDirectory == "/" ? "/" : p_strDirectory + "/";
  name += ".quillet-";
  for (int k = 0; k < 16; ++k) name += kHex[(bits >> (4 * k)) & 15];
  name += ".tmp";
  return name;
}

// Follows p_strPath through symbolic links to the path of what the last one names,
// which need not exist. At most 40 links, as the kernel allows.
HRESULT FollowLinks(std::string& p_strPath) {
  for (int hops = 0; hops < 40; ++hops) {
    struct statx st;
    if (Sys::Statx(AT_FDCWD, p_strPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0)
      return errno == ENOENT ? S_OK : HResultFromErrno(errno);
    if (!S_ISLNK(st.stx_mode)) return S_OK;
    char text[PATH_MAX];
    ssize_t n = Sys::ReadLinkAt(AT_FDCWD, p_strPath.c_str(), text, sizeof(text));
    if (n < 0) return HResultFromErrno(errno);
    if (n == 0 || static_cast<size_t>(n) == sizeof(text)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::string next(text, static_cast<size_t>(n));
    if (next[0] != '/') {
      std::string directory = DirectoryOf(p_strPath);
      next = (directory == "/" ? "" : directory) + "/" + next;
    }
    p_strPath = std::move(next);
  }
  return HResultFromErrno(ELOOP);
}

// Only a regular file is ever replaced: a device, a FIFO, a socket or a directory in
// the target's place is refused.
HRESULT CheckReplaceable(const std::string& p_strTarget, struct statx* p_pStat, bool* p_pbExists) {
  *p_pbExists = Sys::Statx(AT_FDCWD, p_strTarget.c_str(), AT_SYMLINK_NOFOLLOW,
                           STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, p_pStat) == 0;
  if (!*p_pbExists && errno != ENOENT) return HResultFromErrno(errno);
  if (*p_pbExists && !S_ISREG(p_pStat->stx_mode)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  return S_OK;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Gives the new file every extended attribute the system lists for the file it
// replaces: its access ACL, its security label, the user's attributes and, for a
// privileged process, the trusted ones. One that cannot be read or set fails the store
// before the old file is touched, rather than leaving a replacement with wider or
// narrower access. A value the new file has already (its label, as a rule) is not set
// again, which a policy might refuse; an access ACL the new file took from its folder's
// default ACL goes when the old file had none, so the replacement grants exactly what
// the old file granted.
HRESULT CopyAttributes(const std::string& p_strFrom, int p_nTo) {
  std::vector<char> names, value, present;
  int error = ReadSized(names, [&](char* p, size_t n) { return Sys::LListXattr(p_strFrom.c_str(), p, n); });
  if (error == ENOTSUP) return S_OK;  // a file system without extended attributes
  if (error != 0) return HResultFromErrno(error);
  bool hasAcl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    error = ReadSized(value, [&](char* p, size_t n) { return Sys::LGetXattr(p_strFrom.c_str(), name, p, n); });
    if (error == ENODATA) continue;  // removed since the list was read
    if (error != 0) return HResultFromErrno(error);
    hasAcl |= std::strcmp(name, kAccessAcl) == 0;
    if (ReadSized(present, [&](char* p, size_t n) { return Sys::FGetXattr(p_nTo, name, p, n); }) == 0 && present == value)
      continue;
    if (Sys::FSetXattr(p_nTo, name, value.data(), value.size(), 0) != 0) return HResultFromErrno(errno);
  }
  if (!hasAcl && Sys::FRemoveXattr(p_nTo, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return HResultFromErrno(errno);
  return S_OK;
}

void SyncDirectory(const std::string& p_strDirectory) {
  int fd = Sys::OpenAt(AT_FDCWD, p_strDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Sys::FSync(fd);
  CloseFd(fd);
}

}  // namespace

void NewFile::BackgroundSyncEnd::operator()(Posix::BackgroundSync* p_pSync) const { delete p_pSync; }

NewFile::~NewFile() {
  Close();
  if (!m_strTemporary.empty() && !m_bPublished) Sys::Unlink(m_strTemporary.c_str());
}

HRESULT NewFile::Create(const char16_t* p_strTarget) {
  m_strTarget = SystemPath(p_strTarget);
  struct statx st;
  if (m_mode == KeepExisting) {
    if (Sys::Statx(AT_FDCWD, m_strTarget.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0)
      return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    return CreateTemporary(DirectoryOf(m_strTarget));
  }
  HRESULT status = FollowLinks(m_strTarget);
  bool exists = false;
  if (status == S_OK) status = CheckReplaceable(m_strTarget, &st, &exists);
  if (status == S_OK) status = CreateTemporary(DirectoryOf(m_strTarget));
  if (status != S_OK || !exists) return status;
  // The replaced file's owner and group where the process may give them, first: a change
  // of owner clears the set-id bits and a file capability. Then its extended attributes:
  // an access ACL sets the group bits from its mask. The mode last: with an ACL it sets
  // the mask from the group bits, which in the old file equal that mask, so both come
  // out as they were.
  const int fd = FdOf(m_hFile);
  if (Sys::FChown(fd, st.stx_uid, st.stx_gid) != 0) Sys::FChown(fd, static_cast<uid_t>(-1), st.stx_gid);
  status = CopyAttributes(m_strTarget, fd);
  if (status != S_OK) return status;
  if (Sys::FChmod(fd, st.stx_mode & 07777) != 0) return HResultFromErrno(errno);
  return S_OK;
}

HRESULT NewFile::CreateTemporary(const SystemString& p_strDirectory) {
  int fd = Sys::Open(p_strDirectory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    m_hFile = HandleOf(fd);
    return S_OK;
  }
  // File systems without unnamed temporary files answer EOPNOTSUPP (or EISDIR on old
  // kernels); anything else is the folder's own failure.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return HResultFromErrno(errno, ErrnoContext::OpenDirectory);
  return CreateNamed(p_strDirectory);
}

HRESULT NewFile::CreateNamed(const SystemString& p_strDirectory) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = TemporaryName(p_strDirectory);
    int fd = Sys::OpenAt(AT_FDCWD, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      m_hFile = HandleOf(fd);
      m_strTemporary = name;
      return S_OK;
    }
    if (errno != EEXIST) return HResultFromErrno(errno, ErrnoContext::OpenDirectory);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

// Gives the unnamed file a free temporary name beside the target.
HRESULT NewFile::NameTemporary() {
  const int fd = FdOf(m_hFile);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = TemporaryName(DirectoryOf(m_strTarget));
    if (Sys::LinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      int first = errno;
      // Without /proc, a privileged process can still link the descriptor itself.
      if (first != EEXIST && Sys::LinkAt(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0) {
        if (errno == EEXIST) continue;
        return HResultFromErrno(first);
      }
      if (first == EEXIST) continue;
    }
    m_strTemporary = name;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT NewFile::Write(const void* p_pData, size_t p_nBytes) {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  const int fd = FdOf(m_hFile);
  const char* p = static_cast<const char*>(p_pData);
  while (p_nBytes > 0) {
    ssize_t n = Sys::Write(fd, p, p_nBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HResultFromErrno(errno);
    }
    if (n == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    p += n;
    p_nBytes -= static_cast<size_t>(n);
    m_ullWritten += static_cast<uint64_t>(n);
  }
  // Starts the device writing what has piled up, so the closing fsync waits for the
  // tail only instead of the whole file. Only a hint: its failure changes nothing.
  if (m_ullWritten - m_ullFlushStarted >= kWritebackStep) {
    Sys::SyncFileRange(fd, static_cast<off64_t>(m_ullFlushStarted), static_cast<off64_t>(m_ullWritten - m_ullFlushStarted),
                       SYNC_FILE_RANGE_WRITE);
    m_ullFlushStarted = m_ullWritten;
  }
  // A file that grows large is synced in stretches on a thread of its own; a small one
  // costs no thread.
  if (m_ullWritten - m_ullSyncAsked >= kBackgroundSyncStep) {
    if (m_pBackgroundSync == nullptr) m_pBackgroundSync.reset(BackgroundSync::Start(fd).release());
    if (m_pBackgroundSync != nullptr) m_pBackgroundSync->Request();
    m_ullSyncAsked = m_ullWritten;
  }
  return S_OK;
}

bool NewFile::CanReadWritten() const { return true; }

HRESULT NewFile::ReadWritten(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes) {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  // pread leaves the descriptor's offset alone, which the writing thread goes on from.
  char* p = static_cast<char*>(p_pBuffer);
  while (p_nBytes > 0) {
    ssize_t n = Sys::PRead(FdOf(m_hFile), p, p_nBytes, static_cast<off_t>(p_ullOffset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return HResultFromErrno(errno);
    }
    if (n == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    p += n;
    p_nBytes -= static_cast<size_t>(n);
    p_ullOffset += static_cast<uint64_t>(n);
  }
  return S_OK;
}

HRESULT NewFile::Sync() {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  if (m_pBackgroundSync != nullptr) {
    if (int error = m_pBackgroundSync->Finish()) return HResultFromErrno(error);
  }
  if (Sys::FSync(FdOf(m_hFile)) != 0) return HResultFromErrno(errno);
  return S_OK;
}

void NewFile::Close() {
  m_pBackgroundSync.reset();
  CloseFd(FdOf(m_hFile));
  m_hFile = FileHandle::Invalid;
}

HRESULT NewFile::Publish() {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  if (m_mode == Replace) return PublishReplacing();
  const int fd = FdOf(m_hFile);
  if (m_strTemporary.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (Sys::LinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, m_strTarget.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      int first = errno;
      if (first == EEXIST) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
      // Without /proc, a privileged process can still link the descriptor itself.
      if (Sys::LinkAt(fd, "", AT_FDCWD, m_strTarget.c_str(), AT_EMPTY_PATH) != 0)
        return errno == EEXIST ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : HResultFromErrno(first);
    }
  } else if (Sys::RenameAt2(AT_FDCWD, m_strTemporary.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return HResultFromErrno(errno);
    // No RENAME_NOREPLACE here: a hard link gives the name only if it is free, too.
    if (Sys::Link(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) return HResultFromErrno(errno);
    Sys::Unlink(m_strTemporary.c_str());
  }
  m_bPublished = true;
  Close();
  SyncDirectory(DirectoryOf(m_strTarget));
  return S_OK;
}

// rename(2) replaces the target in one step: the synced content is complete before the
// name moves, and the directory's sync makes the new name last. The target is checked
// once more just before, so a node that took the file's place since is left alone.
HRESULT NewFile::PublishReplacing() {
  struct statx st;
  bool exists = false;
  HRESULT status = CheckReplaceable(m_strTarget, &st, &exists);
  if (status == S_OK && m_strTemporary.empty()) status = NameTemporary();
  if (status != S_OK) return status;
  if (Sys::RenameAt2(AT_FDCWD, m_strTemporary.c_str(), AT_FDCWD, m_strTarget.c_str(), 0) != 0) return HResultFromErrno(errno);
  m_bPublished = true;
  Close();
  SyncDirectory(DirectoryOf(m_strTarget));
  return S_OK;
}

}  // namespace Quillet
