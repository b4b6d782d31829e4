/*
 * Holds the process-wide table of system-call pointers that callers reach through GetSysCalls,
 * filled with thin wrappers that call the system. SysCallFailure swaps one entry for a counting
 * wrapper. Each call through that wrapper adds to its kind's counter, and the chosen call (or,
 * when onward is set, every call from it on) returns -1 with the chosen errno instead of reaching
 * the system. The destructor restores only the entry it replaced, from the copy of the table taken
 * at construction.
 */
#include "platform/SysCalls.h"

#include <sys/mman.h>
#include <sys/syscall.h>

#include <cerrno>

namespace Quillet {

namespace {

int DefaultOpenAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  return ::openat(p_nDirFd, p_strPath, p_nFlags, 0);
}
ssize_t DefaultGetDents(int p_nFd, void* p_pBuffer, size_t p_nBytes) {
  return ::syscall(SYS_getdents64, p_nFd, p_pBuffer, p_nBytes);
}
int DefaultStatx(int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat) {
  return ::statx(p_nDirFd, p_strPath, p_nFlags, p_nMask, p_pStat);
}
ssize_t DefaultRead(int p_nFd, void* p_pBuffer, size_t p_nBytes) { return ::read(p_nFd, p_pBuffer, p_nBytes); }
ssize_t DefaultReadLinkAt(int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes) {
  return ::readlinkat(p_nDirFd, p_strPath, p_pBuffer, p_nBytes);
}
int DefaultClose(int p_nFd) { return ::close(p_nFd); }
int DefaultMProtect(void* p_pAddress, size_t p_nBytes, int p_nProtection) {
  return ::mprotect(p_pAddress, p_nBytes, p_nProtection);
}

// The initializers fill SysCalls by position, so their order must match the struct's fields.
constexpr SysCalls kDefaults = {DefaultOpenAt,     DefaultGetDents, DefaultStatx,   DefaultRead,
                                DefaultReadLinkAt, DefaultClose,    DefaultMProtect};

SysCalls g_calls = kDefaults;

struct Failure {
  uint64_t nCalls;
  uint64_t nNth;
  int nErrno;
  bool bOnward;
};
// One slot per SysCall enumerator, indexed by its value. The slots are shared across the process
// rather than held by each guard.
Failure g_failures[6];

// Counts the call and tells whether it is to fail (errno is then set).
bool Fails(SysCall p_call) {
  // With nNth 3, calls 1 and 2 pass and call 3 fails. With bOnward also set, call 3 and every
  // later call fail. The counter is incremented first, so it starts at 1, and nNth 0 with bOnward
  // fails every call.
  Failure& f = g_failures[static_cast<int>(p_call)];
  uint64_t n = ++f.nCalls;
  if (n == f.nNth || (f.bOnward && n > f.nNth)) {
    // Setting errno and returning -1 makes the caller see what a real failure would show.
    errno = f.nErrno;
    return true;
  }
  return false;
}

int FailingOpenAt(int p_nDirFd, const char* p_strPath, int p_nFlags) {
  return Fails(SysCall::OpenAt) ? -1 : DefaultOpenAt(p_nDirFd, p_strPath, p_nFlags);
}
ssize_t FailingGetDents(int p_nFd, void* p_pBuffer, size_t p_nBytes) {
  return Fails(SysCall::GetDents) ? -1 : DefaultGetDents(p_nFd, p_pBuffer, p_nBytes);
}
int FailingStatx(int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat) {
  return Fails(SysCall::Statx) ? -1 : DefaultStatx(p_nDirFd, p_strPath, p_nFlags, p_nMask, p_pStat);
}
ssize_t FailingRead(int p_nFd, void* p_pBuffer, size_t p_nBytes) {
  return Fails(SysCall::Read) ? -1 : DefaultRead(p_nFd, p_pBuffer, p_nBytes);
}
ssize_t FailingReadLinkAt(int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes) {
  return Fails(SysCall::ReadLinkAt) ? -1 : DefaultReadLinkAt(p_nDirFd, p_strPath, p_pBuffer, p_nBytes);
}
int FailingMProtect(void* p_pAddress, size_t p_nBytes, int p_nProtection) {
  return Fails(SysCall::MProtect) ? -1 : DefaultMProtect(p_pAddress, p_nBytes, p_nProtection);
}

}  // namespace

SysCalls& GetSysCalls() { return g_calls; }

SysCallFailure::SysCallFailure(SysCall p_call, uint64_t p_nNth, int p_nErrno, bool p_bOnward)
    : m_call(p_call), m_saved(g_calls) {
  // Resets the counter, so GetCalls counts only from this guard's construction.
  g_failures[static_cast<int>(p_call)] = Failure{0, p_nNth, p_nErrno, p_bOnward};
  switch (p_call) {
    case SysCall::OpenAt: g_calls.pOpenAt = FailingOpenAt; break;
    case SysCall::GetDents: g_calls.pGetDents = FailingGetDents; break;
    case SysCall::Statx: g_calls.pStatx = FailingStatx; break;
    case SysCall::Read: g_calls.pRead = FailingRead; break;
    case SysCall::ReadLinkAt: g_calls.pReadLinkAt = FailingReadLinkAt; break;
    case SysCall::MProtect: g_calls.pMProtect = FailingMProtect; break;
  }
}

SysCallFailure::~SysCallFailure() {
  switch (m_call) {
    // Only this guard's own kind is restored, so guards on different kinds can end in any order.
    case SysCall::OpenAt: g_calls.pOpenAt = m_saved.pOpenAt; break;
    case SysCall::GetDents: g_calls.pGetDents = m_saved.pGetDents; break;
    case SysCall::Statx: g_calls.pStatx = m_saved.pStatx; break;
    case SysCall::Read: g_calls.pRead = m_saved.pRead; break;
    case SysCall::ReadLinkAt: g_calls.pReadLinkAt = m_saved.pReadLinkAt; break;
    case SysCall::MProtect: g_calls.pMProtect = m_saved.pMProtect; break;
  }
}

uint64_t SysCallFailure::GetCalls() const { return g_failures[static_cast<int>(m_call)].nCalls; }

}  // namespace Quillet
