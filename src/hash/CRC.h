// Table-driven CRC over data that arrives in pieces. The register is shifted right
// (least significant bit first) and the polynomial is used exactly as given, so with
// 0x04C11DB7 and start value 0 the result is this system's own 32-bit CRC, not the
// common CRC-32. Stored checksum files carry these values.
//
// BuildTable also derives fifteen further tables from the first one, so that whole
// 16-byte blocks are folded in with one lookup per byte and no dependency between the
// lookups; the 32-bit instance uses carry-less multiplication for long data where the
// processor has it (the widest fold it runs, see HashKernels). Every result equals
// the byte-at-a-time rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/CRCFold.h"
#include "hash/HashKernels.h"

namespace Quillet {

template <typename T>
class CCRC {
 public:
  CCRC(T p_Polynomial, const T* p_pTable) : m_Polynomial(p_Polynomial), m_pTable(p_pTable) {}
  virtual ~CCRC() {}

  // Allocates and fills the lookup table (throws std::bad_alloc when memory runs out).
  // A table this engine built before is released first.
  void BuildTable();
  // Releases the table BuildTable made; a table passed to the constructor stays the
  // caller's and is never freed here.
  void DestroyTable();

  void BeginData(T p_Initial) { m_CRC = p_Initial; }
  void ProcessData(const void* p_pData, uint32_t p_ulLength);
  void EndData() {}

  // Makes the 32-bit instance use the given kernel for long data from now on; false
  // (and no change) when the processor cannot run it. BuildTable picks the default.
  bool SelectKernel(CrcKernel p_eKernel);

  T m_CRC = 0;
  T m_Polynomial;
  const T* m_pTable;

 private:
  static constexpr unsigned kSlices = 16;
  // Shorter pieces are not worth setting up the carry-less path for.
  static constexpr size_t kFoldMinimum = 256;

  // Table path: 16 bytes per step while the engine's own tables are in place, then
  // one byte per step.
  void ProcessTable(const unsigned char* p_pbData, size_t p_nLength);

  // The 16 x 256 block BuildTable allocated; its first 256 entries are m_pTable.
  const T* m_pSlices = nullptr;
  PfnCrcFold m_pfnFold = nullptr;
  stcCrcFoldConstants m_FoldConstants = {};
};

extern template class CCRC<unsigned int>;
extern template class CCRC<unsigned short>;

}  // namespace Quillet
