/*
 * Creates a file that gets its target name only after it has been written and synced, and only if
 * that name is still free. Create checks that the target is absent, then opens an unnamed
 * O_TMPFILE file in the target's directory, or a randomly named file there when unnamed files are
 * unavailable or disabled for tests. Write appends bytes and asks for early writeback, Sync
 * fsyncs, and Publish links or renames the file to the target, closes it and syncs the directory.
 * The destructor closes the descriptor and removes a named temporary file that was never
 * published.
 */
#include "platform/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/Errors.h"
#include "platform/Utf.h"

namespace Quillet {

namespace {

// 8 << 20 = 8388608 bytes (8 MiB) of written data between writeback requests.
constexpr uint64_t kWritebackStep = 8u << 20;

// These three switches are process-wide, so they act on every NewFile at once; a nonzero errno
// here makes each Write or Sync fail before touching the file.
int g_nWriteFailure = 0;
int g_nSyncFailure = 0;
bool g_bAvoidUnnamed = false;

// "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string DirectoryOf(const std::string& p_strPath) {
  size_t slash = p_strPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p_strPath.substr(0, slash);
}

// If getrandom cannot supply all 8 bytes without blocking, the clock and pid are mixed in. The
// names only need to differ, since CreateNamed retries on a collision.
uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits ^= static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid()) << 32;
  }
  return bits;
}

// Makes the new directory entry durable. Any failure is ignored because the file already has its
// name.
void SyncDirectory(const std::string& p_strDirectory) {
  int fd = ::open(p_strDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void NewFile::FailWritesForTests(int p_nErrno) { g_nWriteFailure = p_nErrno; }
void NewFile::FailSyncsForTests(int p_nErrno) { g_nSyncFailure = p_nErrno; }
void NewFile::AvoidUnnamedForTests(bool p_bAvoid) { g_bAvoidUnnamed = p_bAvoid; }

NewFile::~NewFile() {
  if (m_nFd >= 0) ::close(m_nFd);
  // An unnamed file vanishes with the close above. After a rename or link, the temporary name is
  // already gone.
  if (!m_strTemporary.empty() && !m_bPublished) ::unlink(m_strTemporary.c_str());
}

uint32_t NewFile::Create(const char16_t* p_strTarget) {
  m_strTarget = Utf16ToUtf8(p_strTarget);
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes a dangling link count as an existing target. Publish refuses a taken
  // name again later.
  if (::fstatat(AT_FDCWD, m_strTarget.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return ERROR_FILE_EXISTS;
  std::string directory = DirectoryOf(m_strTarget);
  if (g_bAvoidUnnamed) return CreateNamed(directory);
  // On success m_strTemporary stays empty, which is how Publish knows to link the descriptor
  // instead of renaming.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    m_nFd = fd;
    return ERROR_SUCCESS;
  }
  // File systems without unnamed temporary files answer EOPNOTSUPP (or EISDIR on old
  // kernels); anything else is the folder's own failure.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Win32FromErrno(errno, ErrnoContext::OpenDirectory);
  return CreateNamed(directory);
}

uint32_t NewFile::CreateNamed(const std::string& p_strDirectory) {
  static const char kHex[] = "0123456789abcdef";
  // Each attempt builds ".quillet-" plus 16 hex digits, low nibble first. O_EXCL turns a collision
  // into EEXIST, which is retried, while any other error ends the loop; 64 collisions end it with
  // ERROR_FILE_EXISTS.
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint64_t bits = RandomBits();
    // Avoids "//" when the directory is the root.
    std::string name = p_strDirectory == "/" ? "/" : p_strDirectory + "/";
    name += ".quillet-";
    for (int k = 0; k < 16; ++k) name += kHex[(bits >> (4 * k)) & 15];
    name += ".tmp";
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      m_nFd = fd;
      m_strTemporary = name;
      return ERROR_SUCCESS;
    }
    if (errno != EEXIST) return Win32FromErrno(errno, ErrnoContext::OpenDirectory);
  }
  return ERROR_FILE_EXISTS;
}

uint32_t NewFile::Write(const void* p_pData, size_t p_nBytes) {
  if (m_nFd < 0) return ERROR_INVALID_PARAMETER;
  if (g_nWriteFailure != 0) return Win32FromErrno(g_nWriteFailure);
  const char* p = static_cast<const char*>(p_pData);
  while (p_nBytes > 0) {
    ssize_t n = ::write(m_nFd, p, p_nBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Win32FromErrno(errno);
    }
    // A zero-byte write is treated as a full disk so the loop cannot spin forever.
    if (n == 0) return ERROR_DISK_FULL;
    p += n;
    p_nBytes -= static_cast<size_t>(n);
    m_ullWritten += static_cast<uint64_t>(n);
  }
  // Starts the device writing what has piled up, so the closing fsync waits for the
  // tail only instead of the whole file. Only a hint: its failure changes nothing.
  if (m_ullWritten - m_ullFlushStarted >= kWritebackStep) {
    ::sync_file_range(m_nFd, static_cast<off64_t>(m_ullFlushStarted), static_cast<off64_t>(m_ullWritten - m_ullFlushStarted),
                      SYNC_FILE_RANGE_WRITE);
    // The check runs once per call. For example, with the mark at 0, a call that brings the total
    // to 9 MiB requests 0..9 MiB and moves the mark to 9 MiB; the next request needs 17 MiB.
    m_ullFlushStarted = m_ullWritten;
  }
  return ERROR_SUCCESS;
}

uint32_t NewFile::Sync() {
  if (m_nFd < 0) return ERROR_INVALID_PARAMETER;
  if (g_nSyncFailure != 0) return Win32FromErrno(g_nSyncFailure);
  if (::fsync(m_nFd) != 0) return Win32FromErrno(errno);
  return ERROR_SUCCESS;
}

uint32_t NewFile::Publish() {
  if (m_nFd < 0) return ERROR_INVALID_PARAMETER;
  if (m_strTemporary.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(m_nFd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_strTarget.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      int first = errno;
      // linkat never replaces an existing name, so a taken target shows up as EEXIST. If the
      // second attempt fails for another reason, the first attempt's error is reported.
      if (first == EEXIST) return ERROR_FILE_EXISTS;
      // Without /proc, a privileged process can still link the descriptor itself.
      if (::linkat(m_nFd, "", AT_FDCWD, m_strTarget.c_str(), AT_EMPTY_PATH) != 0)
        return errno == EEXIST ? ERROR_FILE_EXISTS : Win32FromErrno(first);
    }
  } else if (::renameat2(AT_FDCWD, m_strTemporary.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL or ENOSYS means the flag or call is unsupported, so only those fall back to link and
    // unlink.
    if (errno != EINVAL && errno != ENOSYS) return Win32FromErrno(errno);
    // No RENAME_NOREPLACE here: a hard link gives the name only if it is free, too.
    if (::link(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) return Win32FromErrno(errno);
    ::unlink(m_strTemporary.c_str());
  }
  m_bPublished = true;
  ::close(m_nFd);
  // With -1, the destructor will not close the descriptor again, and any later Write, Sync or
  // Publish returns ERROR_INVALID_PARAMETER.
  m_nFd = -1;
  SyncDirectory(DirectoryOf(m_strTarget));
  return ERROR_SUCCESS;
}

}  // namespace Quillet
