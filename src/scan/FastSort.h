// The sort that puts a directory's entries into the entry order: names compared with
// _wcsicmp. Names that differ only in ASCII case compare equal, so their final order
// is whatever this exact algorithm leaves; snapshots and stored files depend on it.
// Quicksort with the middle entry's name as pivot, recursion into the smaller part
// only (depth at most about log2 n), insertion sort for 16 entries or fewer. Names
// that all start with the same p_nShared units are compared from after them, which
// changes no comparison's result.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/OStringFunctions.h"
#include "scan/Directory.h"

namespace Quillet {

inline const char16_t* SortName(const Directory::stcItem& p_item, uint32_t p_nShared) {
  return p_item.pFindData->cFileName + p_nShared;
}

template <typename T>
void FastSort(T* p_pItems, int64_t p_n, uint32_t p_nShared = 0) {
  while (p_n > 16) {
    // Swapping entries does not move records, so the pivot name stays put.
    const char16_t* pivot = SortName(p_pItems[p_n / 2], p_nShared);
    int64_t i = 0;
    int64_t j = p_n - 1;
    for (;;) {
      while (_wcsicmp(SortName(p_pItems[i], p_nShared), pivot) < 0) ++i;
      while (_wcsicmp(SortName(p_pItems[j], p_nShared), pivot) > 0) --j;
      if (i >= j) break;
      std::swap(p_pItems[i], p_pItems[j]);
      ++i;
      --j;
    }
    if (i < p_n - i) {
      FastSort(p_pItems, i, p_nShared);
      p_pItems += i;
      p_n -= i;
    } else {
      FastSort(p_pItems + i, p_n - i, p_nShared);
      p_n = i;
    }
  }
  for (int64_t k = 1; k < p_n; ++k) {
    T item = p_pItems[k];
    const char16_t* name = SortName(item, p_nShared);
    int64_t m = k;
    while (m > 0 && _wcsicmp(SortName(p_pItems[m - 1], p_nShared), name) > 0) {
      p_pItems[m] = p_pItems[m - 1];
      --m;
    }
    p_pItems[m] = item;
  }
}

}  // namespace Quillet
