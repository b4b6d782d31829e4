// The property the checksum-file reader must keep for any input: it never crashes,
// and whenever it accepts an input, storing what it loaded gives the same bytes (with
// the seal when the input had one).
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
  return target.m_aBytes.size() == p_nSize &&
         (p_nSize == 0 || std::memcmp(target.m_aBytes.data(), p_pData, p_nSize) == 0);
}

}  // namespace QuilletFuzz
