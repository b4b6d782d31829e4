/*
 * Routes each system call the program makes through Sys:: so that tests can make it fail on
 * purpose, and keeps the per-call table that drives this. Each wrapper first asks SysCallFails,
 * passing the path or attribute name where the call has one. When told to fail, it returns the
 * call's own failure value without entering the system. A SysCallFailure guard sets a call's
 * failure point, errno and onward flag, or only counts its uses; a SysCallNameFailure arms the
 * call for one name. Guards put back the row they changed, and while any guard lives CountSysCalls
 * tallies uses.
 */
#include "platform/posix/SysCalls.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <cstring>

namespace Quillet {

// Number of live guards of either kind; uses are counted only while it is non-zero, so outside
// tests CountSysCalls costs one relaxed load.
std::atomic<uint32_t> g_nSysCallGuards{0};

// One row per SysCall, built from the QUILLET_SYSCALLS list: each gets its text, and every other
// field is value-initialized, so no call starts armed.
SysCallRow g_aSysCalls[static_cast<size_t>(SysCall::Count)] = {
#define QUILLET_SYSCALL_ROW(name, text, result, params) {text, {}, {}, {}, {}, {}, {}},
    QUILLET_SYSCALLS(QUILLET_SYSCALL_ROW)
#undef QUILLET_SYSCALL_ROW
};

// Ends the process as a kill at this point would, with no handler, flush or destructor running;
// pause keeps the thread from returning until the signal lands.
void KillProcessAtSysCall() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

namespace {

SysCallRow& Row(SysCall p_call) { return g_aSysCalls[static_cast<size_t>(p_call)]; }

void SetRow(SysCall p_call, uint64_t p_nCalls, uint64_t p_nFailAt, bool p_bOnward, int p_nErrno) {
  SysCallRow& row = Row(p_call);
  // nFailAt is cleared first and stored last with release: a reader that acquires a non-zero
  // nFailAt also sees the count, flag and errno stored with it, and while the row is half-written
  // it does not read as armed by count.
  row.nFailAt.store(0, std::memory_order_relaxed);
  row.nCalls.store(p_nCalls, std::memory_order_relaxed);
  row.bOnward.store(p_bOnward, std::memory_order_relaxed);
  row.nErrno.store(p_nErrno, std::memory_order_relaxed);
  row.nFailAt.store(p_nFailAt, std::memory_order_release);
}

}  // namespace

// The count starts at 0, and an errno of 0 leaves the failure point at 0, so such a guard only
// counts uses through GetCalls. The previous row is saved for the destructor, so guards on one
// call can nest.
SysCallFailure::SysCallFailure(SysCall p_call, uint64_t p_nNth, int p_nErrno, bool p_bOnward) : m_call(p_call) {
  g_nSysCallGuards.fetch_add(1);
  SysCallRow& row = Row(p_call);
  m_nSavedCalls = row.nCalls.load();
  m_nSavedFailAt = row.nFailAt.load();
  m_bSavedOnward = row.bOnward.load();
  m_nSavedErrno = row.nErrno.load();
  SetRow(p_call, 0, p_nErrno != 0 ? p_nNth : 0, p_bOnward, p_nErrno);
}

SysCallFailure::~SysCallFailure() {
  // Restores the row exactly as this guard found it, and only then lowers the guard count.
  SetRow(m_call, m_nSavedCalls, m_nSavedFailAt, m_bSavedOnward, m_nSavedErrno);
  g_nSysCallGuards.fetch_sub(1);
}

// Uses counted since this guard set the row's count to 0.
uint64_t SysCallFailure::GetCalls() const { return Row(m_call).nCalls.load(); }

// Matches p_strName against whole trailing components: "/d/a.txt" and "a.txt" both match "a.txt",
// but "/d/xa.txt" does not, because the character before the match must be '/' or the start.
bool PathEndsInName(const char* p_strPath, const char* p_strName) {
  const size_t path = std::strlen(p_strPath), name = std::strlen(p_strName);
  return path >= name && std::strcmp(p_strPath + path - name, p_strName) == 0 &&
         (path == name || p_strPath[path - name - 1] == '/');
}

SysCallNameFailure::SysCallNameFailure(SysCall p_call, const char* p_strName, int p_nErrno) : m_call(p_call) {
  g_nSysCallGuards.fetch_add(1);
  // The errno is stored before the name is published with release, so a reader that acquires the
  // name sees its errno.
  Row(p_call).nNameErrno.store(p_nErrno, std::memory_order_relaxed);
  Row(p_call).pFailName.store(p_strName, std::memory_order_release);
}

SysCallNameFailure::~SysCallNameFailure() {
  // Clearing the name disarms only the name fault; the row's count fault stays as it was.
  Row(m_call).pFailName.store(nullptr, std::memory_order_release);
  g_nSysCallGuards.fetch_sub(1);
}

// True when the row has a failure point or a name; the acquire loads pair with the release stores
// above, so the other fields of an armed row are seen complete.
bool SysCallArmed(SysCall p_call) {
  const SysCallRow& row = Row(p_call);
  return row.nFailAt.load(std::memory_order_acquire) != 0 || row.pFailName.load(std::memory_order_acquire) != nullptr;
}

// Adds p_nCalls uses at once, for one request that stands for several; outside any guard nothing
// is counted.
void CountSysCalls(SysCall p_call, uint64_t p_nCalls) {
  if (g_nSysCallGuards.load(std::memory_order_relaxed) != 0) Row(p_call).nCalls.fetch_add(p_nCalls, std::memory_order_relaxed);
}

// Disarms and zeroes every row, name faults included; the guard count is left alone.
void ResetSysCalls() {
  for (size_t k = 0; k < static_cast<size_t>(SysCall::Count); ++k) {
    SetRow(static_cast<SysCall>(k), 0, 0, false, 0);
    Row(static_cast<SysCall>(k)).pFailName.store(nullptr, std::memory_order_relaxed);
  }
}

namespace Sys {

// When SysCallFails says so, each wrapper returns the failure value its system call would, without
// making it; wrappers that take a path pass it, so a name fault can single them out.
int Open(const char* p_strPath, int p_nFlags, mode_t p_nMode) {
  return SysCallFails(SysCall::Open, p_strPath) ? -1 : ::open(p_strPath, p_nFlags, p_nMode);
}
int OpenAt(int p_nDirFd, const char* p_strPath, int p_nFlags, mode_t p_nMode) {
  return SysCallFails(SysCall::OpenAt, p_strPath) ? -1 : ::openat(p_nDirFd, p_strPath, p_nFlags, p_nMode);
}
ssize_t Read(int p_nFd, void* p_pBuffer, size_t p_nBytes) {
  return SysCallFails(SysCall::Read) ? -1 : ::read(p_nFd, p_pBuffer, p_nBytes);
}
ssize_t PRead(int p_nFd, void* p_pBuffer, size_t p_nBytes, off_t p_nOffset) {
  return SysCallFails(SysCall::PRead) ? -1 : ::pread(p_nFd, p_pBuffer, p_nBytes, p_nOffset);
}
ssize_t Write(int p_nFd, const void* p_pData, size_t p_nBytes) {
  return SysCallFails(SysCall::Write) ? -1 : ::write(p_nFd, p_pData, p_nBytes);
}
int FSync(int p_nFd) { return SysCallFails(SysCall::FSync) ? -1 : ::fsync(p_nFd); }
int FDataSync(int p_nFd) { return SysCallFails(SysCall::FDataSync) ? -1 : ::fdatasync(p_nFd); }
int SyncFileRange(int p_nFd, off64_t p_nOffset, off64_t p_nBytes, unsigned p_nFlags) {
  return SysCallFails(SysCall::SyncFileRange) ? -1 : ::sync_file_range(p_nFd, p_nOffset, p_nBytes, p_nFlags);
}
int LinkAt(int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, int p_nFlags) {
  return SysCallFails(SysCall::LinkAt) ? -1 : ::linkat(p_nOldDirFd, p_strOld, p_nNewDirFd, p_strNew, p_nFlags);
}
int RenameAt2(int p_nOldDirFd, const char* p_strOld, int p_nNewDirFd, const char* p_strNew, unsigned p_nFlags) {
  return SysCallFails(SysCall::RenameAt2) ? -1
                                          : ::renameat2(p_nOldDirFd, p_strOld, p_nNewDirFd, p_strNew, p_nFlags);
}
int Link(const char* p_strOld, const char* p_strNew) {
  return SysCallFails(SysCall::Link) ? -1 : ::link(p_strOld, p_strNew);
}
int Unlink(const char* p_strPath) { return SysCallFails(SysCall::Unlink) ? -1 : ::unlink(p_strPath); }
int MkDir(const char* p_strPath, mode_t p_nMode) {
  return SysCallFails(SysCall::MkDir) ? -1 : ::mkdir(p_strPath, p_nMode);
}
int RmDir(const char* p_strPath) { return SysCallFails(SysCall::RmDir) ? -1 : ::rmdir(p_strPath); }
// Reached through syscall(2) by number, as are the io_uring calls below.
ssize_t GetDents64(int p_nFd, void* p_pBuffer, size_t p_nBytes) {
  return SysCallFails(SysCall::GetDents64) ? -1 : ::syscall(SYS_getdents64, p_nFd, p_pBuffer, p_nBytes);
}
int Statx(int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat) {
  return SysCallFails(SysCall::Statx, p_strPath) ? -1 : ::statx(p_nDirFd, p_strPath, p_nFlags, p_nMask, p_pStat);
}
int FStat(int p_nFd, struct stat* p_pStat) { return SysCallFails(SysCall::FStat) ? -1 : ::fstat(p_nFd, p_pStat); }
ssize_t ReadLinkAt(int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes) {
  return SysCallFails(SysCall::ReadLinkAt, p_strPath) ? -1 : ::readlinkat(p_nDirFd, p_strPath, p_pBuffer, p_nBytes);
}
ssize_t LListXattr(const char* p_strPath, char* p_pList, size_t p_nBytes) {
  return SysCallFails(SysCall::LListXattr, p_strPath) ? -1 : ::llistxattr(p_strPath, p_pList, p_nBytes);
}
ssize_t LGetXattr(const char* p_strPath, const char* p_strName, void* p_pValue, size_t p_nBytes) {
  return SysCallFails(SysCall::LGetXattr, p_strPath) ? -1 : ::lgetxattr(p_strPath, p_strName, p_pValue, p_nBytes);
}
int Close(int p_nFd) { return SysCallFails(SysCall::Close) ? -1 : ::close(p_nFd); }
char* GetCwd(char* p_pBuffer, size_t p_nSize) {
  return SysCallFails(SysCall::GetCwd) ? nullptr : ::getcwd(p_pBuffer, p_nSize);
}
// Failure here is MAP_FAILED rather than a null pointer, as mmap itself reports it.
void* MMap(void* p_pAddress, size_t p_nBytes, int p_nProtection, int p_nFlags, int p_nFd, off_t p_nOffset) {
  return SysCallFails(SysCall::MMap) ? MAP_FAILED : ::mmap(p_pAddress, p_nBytes, p_nProtection, p_nFlags, p_nFd, p_nOffset);
}
int MUnmap(void* p_pAddress, size_t p_nBytes) {
  return SysCallFails(SysCall::MUnmap) ? -1 : ::munmap(p_pAddress, p_nBytes);
}
int MProtect(void* p_pAddress, size_t p_nBytes, int p_nProtection) {
  return SysCallFails(SysCall::MProtect) ? -1 : ::mprotect(p_pAddress, p_nBytes, p_nProtection);
}
ssize_t GetRandom(void* p_pBuffer, size_t p_nBytes, unsigned p_nFlags) {
  return SysCallFails(SysCall::GetRandom) ? -1 : ::getrandom(p_pBuffer, p_nBytes, p_nFlags);
}
int IoUringSetup(unsigned p_nEntries, void* p_pParams) {
  return SysCallFails(SysCall::IoUringSetup) ? -1 : static_cast<int>(::syscall(SYS_io_uring_setup, p_nEntries, p_pParams));
}
int IoUringEnter(int p_nFd, unsigned p_nSubmit, unsigned p_nMinComplete, unsigned p_nFlags) {
  // io_uring_enter gets a null signal mask and a size of 0, so the thread's signal mask is
  // unchanged while it waits.
  return SysCallFails(SysCall::IoUringEnter)
             ? -1
             : static_cast<int>(::syscall(SYS_io_uring_enter, p_nFd, p_nSubmit, p_nMinComplete, p_nFlags, nullptr, 0));
}
int IoUringRegister(int p_nFd, unsigned p_nOpcode, const void* p_pArgument, unsigned p_nArguments) {
  return SysCallFails(SysCall::IoUringRegister)
             ? -1
             : static_cast<int>(::syscall(SYS_io_uring_register, p_nFd, p_nOpcode, p_pArgument, p_nArguments));
}

// A real getpriority may return -1 as a valid priority, so a -1 from here is a failure only when
// errno says so.
int GetPriority(int p_nWhich, id_t p_nWho) {
  return SysCallFails(SysCall::GetPriority) ? -1 : ::getpriority(static_cast<__priority_which_t>(p_nWhich), p_nWho);
}
int SetPriority(int p_nWhich, id_t p_nWho, int p_nPriority) {
  return SysCallFails(SysCall::SetPriority) ? -1
                                            : ::setpriority(static_cast<__priority_which_t>(p_nWhich), p_nWho, p_nPriority);
}

int FChmod(int p_nFd, mode_t p_nMode) { return SysCallFails(SysCall::FChmod) ? -1 : ::fchmod(p_nFd, p_nMode); }
int FChown(int p_nFd, uid_t p_nOwner, gid_t p_nGroup) {
  return SysCallFails(SysCall::FChown) ? -1 : ::fchown(p_nFd, p_nOwner, p_nGroup);
}

// The fd calls match a name fault against the attribute's name, so a test can refuse
// one attribute among several.
ssize_t FGetXattr(int p_nFd, const char* p_strName, void* p_pValue, size_t p_nBytes) {
  return SysCallFails(SysCall::FGetXattr, p_strName) ? -1 : ::fgetxattr(p_nFd, p_strName, p_pValue, p_nBytes);
}
int FSetXattr(int p_nFd, const char* p_strName, const void* p_pValue, size_t p_nBytes, int p_nFlags) {
  return SysCallFails(SysCall::FSetXattr, p_strName) ? -1 : ::fsetxattr(p_nFd, p_strName, p_pValue, p_nBytes, p_nFlags);
}
int FRemoveXattr(int p_nFd, const char* p_strName) {
  return SysCallFails(SysCall::FRemoveXattr, p_strName) ? -1 : ::fremovexattr(p_nFd, p_strName);
}

}  // namespace Sys
}  // namespace Quillet
