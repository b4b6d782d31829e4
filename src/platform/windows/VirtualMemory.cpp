// Address-space reservation on Win32: VirtualAlloc reserve without access, commit
// read-write inside a reservation, VirtualFree release of the whole region.
#include "platform/VirtualMemory.h"

#include "platform/windows/Win32.h"

namespace Quillet {

size_t GetPageSize() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

void* VirtualReserve(size_t p_nBytes) { return ::VirtualAlloc(nullptr, p_nBytes, MEM_RESERVE, PAGE_NOACCESS); }

HRESULT VirtualCommit(void* p_pAddress, size_t p_nBytes) {
  return ::VirtualAlloc(p_pAddress, p_nBytes, MEM_COMMIT, PAGE_READWRITE) != nullptr ? S_OK : Win32::LastErrorStatus();
}

void VirtualRelease(void* p_pBase, size_t) {
  if (p_pBase != nullptr) ::VirtualFree(p_pBase, 0, MEM_RELEASE);
}

void ReturnFreeHeapMemory() { ::HeapCompact(::GetProcessHeap(), 0); }

}  // namespace Quillet
