// Writes a snapshot as a checksum file: the kind, the roots, and for every directory
// level its entries depth first, each with the 36-byte head of its find record, its
// name and the checksum words its kind stores ('c' one word, 'm' four, else none).
// All integers little-endian; strings UTF-16LE with their length in units including
// the terminating NUL.
#pragma once

#include <cstdint>

#include "checksumfile/ByteStreams.h"
#include "scan/State.h"

namespace Quillet {

// The number of checksum words a file entry stores for the kind.
inline uint32_t StoredWords(char16_t p_cKind) { return p_cKind == u'm' ? 4 : p_cKind == u'c' ? 1 : 0; }

// Returns 0, or the Win32 code of the first failed write.
uint32_t WriteChecksumFile(const State& p_state, ByteTarget& p_target);

}  // namespace Quillet
