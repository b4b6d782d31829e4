/*
 * Implements the CCRC engine. BuildTable fills one block of sixteen 256-entry tables from the
 * polynomial and, for the 32-bit instance, the fold constants and default fold. ProcessData sends
 * long pieces through the fold and its 16-byte remainder plus the tail through ProcessTable. Only
 * when m_pSlices equals m_pTable are the tables the engine's own: only then are they freed, folded
 * or read in blocks.
 */
#include "hash/CRC.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "foundation/Memory.h"

namespace Quillet {

template <typename T>
void CCRC<T>::BuildTable() {
  DestroyTable();
  T* pTables = static_cast<T*>(CheckedMalloc(sizeof(T) * 256 * kSlices));
  for (unsigned i = 0; i < 256; i++) {
    T c = static_cast<T>(i);
    // Eight right shifts with the polynomial XORed in whenever a 1 drops out: the register's value
    // after byte i enters a zero register, so entry 0 stays 0.
    for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<T>((c >> 1) ^ m_Polynomial) : static_cast<T>(c >> 1);
    pTables[i] = c;
  }
  // Table s gives the effect of a byte followed by s zero bytes.
  for (unsigned s = 1; s < kSlices; s++) {
    const T* pPrev = pTables + (s - 1) * 256;
    T* pCur = pTables + s * 256;
    // Applying one more zero byte to table s-1 gives table s.
    for (unsigned i = 0; i < 256; i++) pCur[i] = static_cast<T>((pPrev[i] >> 8) ^ pTables[pPrev[i] & 0xFF]);
  }
  m_pTable = pTables;
  // The equality of these two pointers is what DestroyTable, ProcessData and ProcessTable test.
  m_pSlices = pTables;
  if constexpr (sizeof(T) == 4) {
    // The 16-bit instance gets no constants and keeps a null fold, so it only uses tables.
    MakeCrcFoldConstants(m_Polynomial, m_FoldConstants);
    m_pfnFold = FindCrcFold(DefaultCrcKernel());
  }
}

template <typename T>
bool CCRC<T>::SelectKernel(CrcKernel p_eKernel) {
  // Any refused request leaves m_pfnFold as it was; Table still reports success.
  if (sizeof(T) != 4 || !CrcKernelAvailable(p_eKernel)) return p_eKernel == CrcKernel::Table;
  m_pfnFold = FindCrcFold(p_eKernel);
  return true;
}

template <typename T>
void CCRC<T>::DestroyTable() {
  // A caller's table leaves m_pSlices null, so it is never freed; a second call finds null and
  // returns.
  if (m_pSlices == nullptr || m_pSlices != m_pTable) return;
  std::free(const_cast<T*>(m_pSlices));
  m_pSlices = nullptr;
  m_pTable = nullptr;
}

template <typename T>
void CCRC<T>::ProcessData(const void* p_pData, uint32_t p_ulLength) {
  const unsigned char* p = static_cast<const unsigned char*>(p_pData);
  size_t n = p_ulLength;
  if constexpr (sizeof(T) == 4) {
    // The fold needs at least 256 bytes, and its constants only exist after BuildTable, which the
    // pointer equality confirms.
    if (m_pfnFold != nullptr && n >= kFoldMinimum && m_pSlices != nullptr && m_pSlices == m_pTable) {
      unsigned char abRemainder[16];
      const size_t nUsed = m_pfnFold(m_CRC, p, n, m_FoldConstants, abRemainder);
      // The remainder carries the old register, so it restarts from 0; with 300 bytes the fold
      // takes 64, three more 64s and two 16s (288), leaving 12 for the table.
      m_CRC = 0;
      ProcessTable(abRemainder, sizeof abRemainder);
      p += nUsed;
      n -= nUsed;
    }
  }
  ProcessTable(p, n);
}

template <typename T>
void CCRC<T>::ProcessTable(const unsigned char* p_pbData, size_t p_nLength) {
  const unsigned char* p = p_pbData;
  const unsigned char* pEnd = p + p_nLength;
  const T* pTable = m_pTable;
  T crc = m_CRC;

  // The block path reads the register into the first bytes of a little-endian load.
  if constexpr (std::endian::native == std::endian::little) {
    if (m_pSlices != nullptr && m_pSlices == pTable) {
      const T* t = m_pSlices;
      while (pEnd - p >= 16) {
        uint64_t lo, hi;
        std::memcpy(&lo, p, 8);
        std::memcpy(&hi, p + 8, 8);
        lo ^= crc;
        // Byte j of the block is followed by 15 - j bytes, so it looks up table 15 - j.
        crc = static_cast<T>(
            t[15 * 256 + (lo & 0xFF)] ^ t[14 * 256 + ((lo >> 8) & 0xFF)] ^
            t[13 * 256 + ((lo >> 16) & 0xFF)] ^ t[12 * 256 + ((lo >> 24) & 0xFF)] ^
            t[11 * 256 + ((lo >> 32) & 0xFF)] ^ t[10 * 256 + ((lo >> 40) & 0xFF)] ^
            t[9 * 256 + ((lo >> 48) & 0xFF)] ^ t[8 * 256 + (lo >> 56)] ^
            t[7 * 256 + (hi & 0xFF)] ^ t[6 * 256 + ((hi >> 8) & 0xFF)] ^
            t[5 * 256 + ((hi >> 16) & 0xFF)] ^ t[4 * 256 + ((hi >> 24) & 0xFF)] ^
            t[3 * 256 + ((hi >> 32) & 0xFF)] ^ t[2 * 256 + ((hi >> 40) & 0xFF)] ^
            t[1 * 256 + ((hi >> 48) & 0xFF)] ^ t[hi >> 56]);
        p += 16;
      }
    }
  }
  // Up to 15 leftover bytes, or everything when the table is the caller's or the machine is
  // big-endian.
  while (p != pEnd) {
    crc = static_cast<T>((crc >> 8) ^ pTable[(crc ^ *p) & 0xFF]);
    p++;
  }
  m_CRC = crc;
}

template class CCRC<unsigned int>;
template class CCRC<unsigned short>;

}  // namespace Quillet
