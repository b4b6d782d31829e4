// The system calls the file-system services go through, as a table of function
// pointers. Tests swap entries to make a chosen call fail; SysCallFailure does that
// for one call kind and restores the table when it goes out of scope.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

namespace Quillet {

struct SysCalls {
  int (*pOpenAt)(int p_nDirFd, const char* p_strPath, int p_nFlags);
  ssize_t (*pGetDents)(int p_nFd, void* p_pBuffer, size_t p_nBytes);
  int (*pStatx)(int p_nDirFd, const char* p_strPath, int p_nFlags, unsigned p_nMask, struct statx* p_pStat);
  ssize_t (*pRead)(int p_nFd, void* p_pBuffer, size_t p_nBytes);
  ssize_t (*pReadLinkAt)(int p_nDirFd, const char* p_strPath, char* p_pBuffer, size_t p_nBytes);
  int (*pClose)(int p_nFd);
  int (*pMProtect)(void* p_pAddress, size_t p_nBytes, int p_nProtection);
};

// The table in use; the defaults call the system.
SysCalls& GetSysCalls();

enum class SysCall { OpenAt, GetDents, Statx, Read, ReadLinkAt, MProtect };

// Makes the p_nNth call (1 = the next one) of p_call fail with p_nErrno, and with
// p_bOnward every call from then on. Only one guard per call kind at a time.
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
  SysCalls m_saved;
};

}  // namespace Quillet
