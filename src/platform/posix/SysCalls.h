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

enum class SysCall : uint32_t {
  Open,
  OpenAt,
  Read,
  PRead,
  Write,
  FSync,
  SyncFileRange,
  LinkAt,
  RenameAt2,
  Link,
  Unlink,
  MkDir,
  RmDir,
  GetDents64,
  Statx,
  FStat,
  ReadLinkAt,
  Close,
  GetCwd,
  MMap,
  MUnmap,
  MProtect,
  GetRandom,
  IoUringSetup,
  IoUringEnter,
  IoUringRegister,
  GetPriority,
  SetPriority,
  FChmod,
  FChown,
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

int Open(const char* p_strPath, int p_nFlags, mode_t p_nMode = 0);
int OpenAt(int p_nDirFd, const char* p_strPath, int p_nFlags, mode_t p_nMode = 0);
ssize_t Read(int p_nFd, void* p_pBuffer, size_t p_nBytes);
ssize_t PRead(int p_nFd, void* p_pBuffer, size_t p_nBytes, off_t p_nOffset);
ssize_t Write(int p_nFd, const void* p_pData, size_t p_nBytes);
int FSync(int p_nFd);
int SyncFileRange(int p_nFd, off64_t p_nOffset, off64_t p_nBytes, unsigned p_nFlags);
int LinkAt(int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, int p_nFlags);
int RenameAt2(int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, unsigned p_nFlags);
int Link(const char* p_strOld, const char* p_strNew);
int Unlink(const char* p_strPath);
int MkDir(const char* p_strPath, mode_t p_nMode);
int RmDir(const char* p_strPath);
ssize_t GetDents64(int p_nFd, void* p_pBuffer, size_t p_nBytes);
int Statx(int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat);
int FStat(int p_nFd, struct stat* p_pStat);
ssize_t ReadLinkAt(int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes);
int Close(int p_nFd);
char* GetCwd(char* p_pBuffer, size_t p_nSize);
void* MMap(void* p_pAddress, size_t p_nBytes, int p_nProtection, int p_nFlags, int p_nFd, off_t p_nOffset);
int MUnmap(void* p_pAddress, size_t p_nBytes);
int MProtect(void* p_pAddress, size_t p_nBytes, int p_nProtection);
ssize_t GetRandom(void* p_pBuffer, size_t p_nBytes, unsigned p_nFlags);
int IoUringSetup(unsigned p_nEntries, void* p_pParams);
int IoUringEnter(int p_nFd, unsigned p_nSubmit, unsigned p_nMinComplete, unsigned p_nFlags);
int IoUringRegister(int p_nFd, unsigned p_nOpcode, const void* p_pArgument, unsigned p_nArguments);
int GetPriority(int p_nWhich, id_t p_nWho);
int SetPriority(int p_nWhich, id_t p_nWho, int p_nPriority);
int FChmod(int p_nFd, mode_t p_nMode);
int FChown(int p_nFd, uid_t p_nOwner, gid_t p_nGroup);

}  // namespace Sys
}  // namespace Quillet
