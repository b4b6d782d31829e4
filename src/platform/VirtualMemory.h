// Address-space reservation: reserve inaccessible regions, commit parts of them
// read-write, release whole regions. Failures are returned, never ignored.
#pragma once

#include <cstddef>

namespace Quillet {

size_t GetPageSize();
void* VirtualReserve(size_t p_nBytes);  // null on failure
bool VirtualCommit(void* p_pAddress, size_t p_nBytes);
void VirtualRelease(void* p_pBase, size_t p_nBytes);

}  // namespace Quillet
