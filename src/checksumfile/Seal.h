// The seal of a stored checksum file: a 20-byte trailer after the last root's block,
// so that a flipped bit, a cut or a splice anywhere in the file is refused on loading
// instead of being copied into later snapshots. It holds a marker, the length of
// everything before it, and the CRC-32C of everything before the CRC itself:
//
//   offset  bytes  field
//   0       8      marker "QSEALC32"
//   8       8      length of the body (the file before the trailer), little-endian
//   16      4      CRC-32C of the body and of the first 16 bytes of the trailer
//
// Readers that follow the format stop after the last root and never see it; a file
// without it (as earlier versions write it) loads as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillet {

enum class SealMode { Sealed, Unsealed };

constexpr size_t kSealBytes = 20;
constexpr size_t kSealCoveredBytes = 16;  // the trailer's bytes under its own CRC

struct stcSeal {
  uint64_t ullBodyLength;
  uint32_t ulCrc;
};

// The trailer's first 16 bytes for a body of p_ullBodyLength bytes.
void PutSealHead(uint64_t p_ullBodyLength, uint8_t* p_pbHead);
// True, with the fields in p_pSeal, when p_pbTrailer starts with the marker.
bool ParseSeal(const uint8_t* p_pbTrailer, stcSeal* p_pSeal);

}  // namespace Quillet
