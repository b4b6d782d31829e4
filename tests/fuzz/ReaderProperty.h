// The property the checksum-file reader must keep for any input: it never crashes,
// and whenever it accepts an input, storing what it loaded gives the same bytes (with
// the seal when the input had one), but for a "/" in a name, which is stored as "\"
// (every field has an even size, so a UTF-16 unit of a name starts at an even offset),
// and then under a seal of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"

namespace QuilletFuzz {

// False when an accepted input does not store back to itself.
inline bool ReaderKeepsItsProperty(const uint8_t* p_pData, size_t p_nSize) {
  Quillet::MemorySource source(p_pData, p_nSize);
  std::unique_ptr<Quillet::State> state;
  if (Quillet::ReadChecksumFile(source, state) != 0) return state == nullptr;
  Quillet::stcSeal seal;
  const bool sealed = p_nSize >= Quillet::kSealBytes && Quillet::ParseSeal(p_pData + p_nSize - Quillet::kSealBytes, &seal);
  Quillet::MemoryTarget target;
  if (Quillet::WriteChecksumFile(*state, target, sealed ? Quillet::SealMode::Sealed : Quillet::SealMode::Unsealed) != 0)
    return false;
  if (target.m_aBytes.size() != p_nSize) return false;
  const size_t body = sealed ? p_nSize - Quillet::kSealBytes : p_nSize;
  const uint8_t* stored = target.m_aBytes.data();
  bool renamed = false;
  for (size_t k = 0; k < body; ++k) {
    if (stored[k] == p_pData[k]) continue;
    if (k % 2 != 0 || k + 1 >= body || p_pData[k] != '/' || stored[k] != '\\' || p_pData[k + 1] != 0) return false;
    renamed = true;
  }
  return renamed || std::memcmp(stored + body, p_pData + body, p_nSize - body) == 0;
}

}  // namespace QuilletFuzz
