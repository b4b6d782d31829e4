/*
 * Lays out and parses the seal trailer. PutSealHead writes the marker and the body length,
 * little-endian, into 16 bytes. ParseSeal checks the marker of a 20-byte trailer and decodes the
 * length and the CRC, leaving the CRC check to its caller.
 */
#include "checksumfile/Seal.h"

#include <cstring>

namespace Quillet {

namespace {

constexpr uint8_t kMarker[8] = {'Q', 'S', 'E', 'A', 'L', 'C', '3', '2'};

}  // namespace

void PutSealHead(uint64_t p_ullBodyLength, uint8_t* p_pbHead) {
  std::memcpy(p_pbHead, kMarker, sizeof(kMarker));
  for (int k = 0; k < 8; ++k) p_pbHead[8 + k] = static_cast<uint8_t>(p_ullBodyLength >> (8 * k));
}

bool ParseSeal(const uint8_t* p_pbTrailer, stcSeal* p_pSeal) {
  if (std::memcmp(p_pbTrailer, kMarker, sizeof(kMarker)) != 0) return false;
  uint64_t length = 0;
  for (int k = 7; k >= 0; --k) length = (length << 8) | p_pbTrailer[8 + k];
  uint32_t crc = 0;
  for (int k = 3; k >= 0; --k) crc = (crc << 8) | p_pbTrailer[16 + k];
  p_pSeal->ullBodyLength = length;
  p_pSeal->ulCrc = crc;
  return true;
}

}  // namespace Quillet
