// The one table every system call of the POSIX platform goes through: one row per
// call kind, indexed by SysCall, with a call counter and a fault. The wrappers in
// namespace Sys count each call and, when the row's fault says so, fail it with the
// chosen errno instead of calling the system.
//
// Threads: the counters are atomic, so the wrappers may be called from any number of
// threads at once. A fault is set or cleared only while no scan runs (tests set it
// before they start one); SysCallFailure does that and restores the row when it goes
// out of scope, ResetSysCalls clears every row in one step.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace Quillet {

// Every call of the table, once: its enumerator, the system's name for it, and the
// wrapper's return type and parameters. The enum, the names and the wrappers'
// declarations below are all generated from this list.
#define QUILLET_SYSCALLS(X) \
  X(Open, "open", int, (const char* p_strPath, int p_nFlags, mode_t p_nMode = 0)) \
  X(OpenAt, "openat", int, (int p_nDirFd, const char* p_strPath, int p_nFlags, mode_t p_nMode = 0)) \
  X(Read, "read", ssize_t, (int p_nFd, void* p_pBuffer, size_t p_nBytes)) \
  X(PRead, "pread", ssize_t, (int p_nFd, void* p_pBuffer, size_t p_nBytes, off_t p_nOffset)) \
  X(Write, "write", ssize_t, (int p_nFd, const void* p_pData, size_t p_nBytes)) \
  X(FSync, "fsync", int, (int p_nFd)) \
  X(FDataSync, "fdatasync", int, (int p_nFd)) \
  X(SyncFileRange, "sync_file_range", int, (int p_nFd, off64_t p_nOffset, off64_t p_nBytes, unsigned p_nFlags)) \
  X(LinkAt, "linkat", int, (int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, int p_nFlags)) \
  X(RenameAt2, "renameat2", int, (int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, unsigned p_nFlags)) \
  X(Link, "link", int, (const char* p_strOld, const char* p_strNew)) \
  X(Unlink, "unlink", int, (const char* p_strPath)) \
  X(MkDir, "mkdir", int, (const char* p_strPath, mode_t p_nMode)) \
  X(RmDir, "rmdir", int, (const char* p_strPath)) \
  X(GetDents64, "getdents64", ssize_t, (int p_nFd, void* p_pBuffer, size_t p_nBytes)) \
  X(Statx, "statx", int, (int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat)) \
  X(FStat, "fstat", int, (int p_nFd, struct stat* p_pStat)) \
  X(ReadLinkAt, "readlinkat", ssize_t, (int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes)) \
  X(Close, "close", int, (int p_nFd)) \
  X(GetCwd, "getcwd", char*, (char* p_pBuffer, size_t p_nSize)) \
  X(MMap, "mmap", void*, (void* p_pAddress, size_t p_nBytes, int p_nProtection, int p_nFlags, int p_nFd, off_t p_nOffset)) \
  X(MUnmap, "munmap", int, (void* p_pAddress, size_t p_nBytes)) \
  X(MProtect, "mprotect", int, (void* p_pAddress, size_t p_nBytes, int p_nProtection)) \
  X(GetRandom, "getrandom", ssize_t, (void* p_pBuffer, size_t p_nBytes, unsigned p_nFlags)) \
  X(IoUringSetup, "io_uring_setup", int, (unsigned p_nEntries, void* p_pParams)) \
  X(IoUringEnter, "io_uring_enter", int, (int p_nFd, unsigned p_nSubmit, unsigned p_nMinComplete, unsigned p_nFlags)) \
  X(IoUringRegister, "io_uring_register", int, (int p_nFd, unsigned p_nOpcode, const void* p_pArgument, unsigned p_nArguments)) \
  X(GetPriority, "getpriority", int, (int p_nWhich, id_t p_nWho)) \
  X(SetPriority, "setpriority", int, (int p_nWhich, id_t p_nWho, int p_nPriority)) \
  X(FChmod, "fchmod", int, (int p_nFd, mode_t p_nMode)) \
  X(FChown, "fchown", int, (int p_nFd, uid_t p_nOwner, gid_t p_nGroup)) \
  X(LListXattr, "llistxattr", ssize_t, (const char* p_strPath, char* p_pNames, size_t p_nBytes)) \
  X(LGetXattr, "lgetxattr", ssize_t, (const char* p_strPath, const char* p_strName, void* p_pValue, size_t p_nBytes)) \
  X(FGetXattr, "fgetxattr", ssize_t, (int p_nFd, const char* p_strName, void* p_pValue, size_t p_nBytes)) \
  X(FSetXattr, "fsetxattr", int, (int p_nFd, const char* p_strName, const void* p_pValue, size_t p_nBytes, int p_nFlags)) \
  X(FRemoveXattr, "fremovexattr", int, (int p_nFd, const char* p_strName))

enum class SysCall : uint32_t {
#define QUILLET_SYSCALL_ENUMERATOR(name, text, result, params) name,
  QUILLET_SYSCALLS(QUILLET_SYSCALL_ENUMERATOR)
#undef QUILLET_SYSCALL_ENUMERATOR
  Count
};

struct SysCallRow {
  const char* strName;
  std::atomic<uint64_t> nCalls;
  std::atomic<uint64_t> nFailAt;  // the call number that fails; 0 never
  std::atomic<bool> bOnward;      // every call after nFailAt fails too
  std::atomic<int> nErrno;
  // Calls on a path whose last component is this name fail with nNameErrno, whichever
  // thread makes them and in whatever order; null never.
  std::atomic<const char*> pFailName;
  std::atomic<int> nNameErrno;
};

extern SysCallRow g_aSysCalls[static_cast<size_t>(SysCall::Count)];

// True when the last component of p_strPath is p_strName.
bool PathEndsInName(const char* p_strPath, const char* p_strName);

// Guards (SysCallFailure, SysCallNameFailure) alive now. Calls are counted only while
// one lives: nothing else reads the counters, and threads that make many calls at once
// then share no counter's cache line.
extern std::atomic<uint32_t> g_nSysCallGuards;

// A fault with this errno kills the process at the call instead of failing it: a test
// (in a child process) of what a crash leaves behind.
constexpr int kSysCallKills = -9;
[[noreturn]] void KillProcessAtSysCall();

// Counts the call; true, with errno set, when the row's fault makes it fail. p_strPath
// is the path of a call that takes one.
inline bool SysCallFails(SysCall p_call, const char* p_strPath = nullptr) {
  if (g_nSysCallGuards.load(std::memory_order_relaxed) == 0) return false;
  SysCallRow& row = g_aSysCalls[static_cast<size_t>(p_call)];
  const uint64_t n = row.nCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  const char* name = row.pFailName.load(std::memory_order_relaxed);
  if (name != nullptr && p_strPath != nullptr && PathEndsInName(p_strPath, name)) {
    errno = row.nNameErrno.load(std::memory_order_relaxed);
    return true;
  }
  const uint64_t at = row.nFailAt.load(std::memory_order_relaxed);
  if (at == 0 || n < at || (n > at && !row.bOnward.load(std::memory_order_relaxed))) return false;
  errno = row.nErrno.load(std::memory_order_relaxed);
  if (errno == kSysCallKills) KillProcessAtSysCall();
  return true;
}

// Test API. Makes the p_nNth call (1 = the next) of p_call fail with p_nErrno, and
// with p_bOnward every later one too; p_nErrno 0 only counts. The row's counter starts
// at 0; the destructor puts the row back as it was.
class SysCallFailure {
 public:
  SysCallFailure(SysCall p_call, uint64_t p_nNth, int p_nErrno, bool p_bOnward = false);
  ~SysCallFailure();
  SysCallFailure(const SysCallFailure&) = delete;
  SysCallFailure& operator=(const SysCallFailure&) = delete;

  // Calls of this kind made since the guard was set up.
  uint64_t GetCalls() const;

 private:
  SysCall m_call;
  uint64_t m_nSavedCalls;
  uint64_t m_nSavedFailAt;
  bool m_bSavedOnward;
  int m_nSavedErrno;
};

// Test API. Makes every call of p_call on a path whose last component is p_strName
// fail with p_nErrno while it lives, so that one entry fails however many threads read.
class SysCallNameFailure {
 public:
  SysCallNameFailure(SysCall p_call, const char* p_strName, int p_nErrno);
  ~SysCallNameFailure();
  SysCallNameFailure(const SysCallNameFailure&) = delete;
  SysCallNameFailure& operator=(const SysCallNameFailure&) = delete;

 private:
  SysCall m_call;
};

// True while a fault is set on p_call (by call number or by name): a caller that has a
// way around the call, such as a batch through a ring, then takes the plain call, so
// the fault meets it where a test expects it.
bool SysCallArmed(SysCall p_call);

// Counts p_nCalls calls of p_call that the system made on the process's behalf, such as
// the opens, reads and closes of a batch through a ring, so the table counts every
// call of its kind whichever way it was made.
void CountSysCalls(SysCall p_call, uint64_t p_nCalls);

// Clears every fault and counter of the table.
void ResetSysCalls();

// The wrappers, one per row.
namespace Sys {

#define QUILLET_SYSCALL_WRAPPER(name, text, result, params) result name params;
QUILLET_SYSCALLS(QUILLET_SYSCALL_WRAPPER)
#undef QUILLET_SYSCALL_WRAPPER

}  // namespace Sys
}  // namespace Quillet
