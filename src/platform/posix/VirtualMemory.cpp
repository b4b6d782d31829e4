#include "platform/VirtualMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/Errno.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14 and later
#endif

}  // namespace

size_t GetPageSize() {
  long n = sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<size_t>(n) : 4096;
}

void* VirtualReserve(size_t p_nBytes) {
  void* p = Sys::MMap(nullptr, p_nBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

HRESULT VirtualCommit(void* p_pAddress, size_t p_nBytes) {
  if (Sys::MProtect(p_pAddress, p_nBytes, PROT_READ | PROT_WRITE) != 0) return HResultFromErrno(errno);
  // Committed memory is about to be written: its pages are mapped in one call rather
  // than by one page fault each, which costs several microseconds apiece on virtual
  // machines. Only a hint; older systems refuse it and fault the pages in as usual.
  ::madvise(p_pAddress, p_nBytes, kPopulateWrite);
  return S_OK;
}

void VirtualRelease(void* p_pBase, size_t p_nBytes) {
  if (p_pBase != nullptr) Sys::MUnmap(p_pBase, p_nBytes);
}

void ReturnFreeHeapMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace Quillet
