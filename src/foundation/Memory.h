// Heap allocation for the foundation classes. A failed allocation throws
// std::bad_alloc, which the C ABI turns into an error status; nothing carries on
// with a null block.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace Quillet {

inline void* CheckedMalloc(size_t p_nBytes) {
  void* p = std::malloc(p_nBytes == 0 ? 1 : p_nBytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace Quillet
