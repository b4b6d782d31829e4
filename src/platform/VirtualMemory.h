// Address-space reservation: reserve inaccessible regions, commit parts of them
// read-write, release whole regions. Failures are returned, never ignored. And the
// heap's free memory given back to the system after a large build.
#pragma once

#include <cstddef>

#include "platform/WinTypes.h"

namespace Quillet {

size_t GetPageSize();
void* VirtualReserve(size_t p_nBytes);  // null on failure
HRESULT VirtualCommit(void* p_pAddress, size_t p_nBytes);  // S_OK or the failure's status
void VirtualRelease(void* p_pBase, size_t p_nBytes);
// Gives the pages the heap holds free back to the system, where the heap can.
void ReturnFreeHeapMemory();

}  // namespace Quillet
