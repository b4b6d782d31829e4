// Carry-less multiplication path for the 32-bit right-shifting CRC: the data is folded
// 64 bytes at a time into a 16-byte remainder whose table CRC (start 0) equals the CRC
// of everything folded, so the table path finishes the job and results never differ.
// Two folds exist: 128-bit PCLMULQDQ and 512-bit VPCLMULQDQ (HashKernels picks one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillet {

struct stcCrcFoldConstants {
  uint64_t aullFold[4];     // x^544, x^480, x^160, x^96 mod the polynomial, reflected
  uint64_t aullFold256[2];  // x^2080, x^2016: the 256-byte stride of the wide fold
};

// Fills the constants for a right-shift feedback constant of 32 bits.
void MakeCrcFoldConstants(uint32_t p_ulPolynomial, stcCrcFoldConstants& p_Constants);

// Folds the register and the whole 16-byte blocks of p_nLength (at least 256) bytes
// into the 16 bytes at p_pbRemainder; returns how many data bytes it consumed.
using PfnCrcFold = size_t (*)(uint32_t p_ulCrc, const unsigned char* p_pbData, size_t p_nLength,
                              const stcCrcFoldConstants& p_Constants, unsigned char* p_pbRemainder);

size_t FoldCrc32(uint32_t p_ulCrc, const unsigned char* p_pbData, size_t p_nLength,
                 const stcCrcFoldConstants& p_Constants, unsigned char* p_pbRemainder);
size_t FoldCrc32Vpclmul(uint32_t p_ulCrc, const unsigned char* p_pbData, size_t p_nLength,
                        const stcCrcFoldConstants& p_Constants, unsigned char* p_pbRemainder);

}  // namespace Quillet
