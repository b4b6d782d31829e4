// Writes a snapshot as a checksum file: the kind, the roots, and for every directory
// level its entries depth first, each with the 36-byte head of its find record, its
// name and the checksum words its kind stores ('c' one word, 'm' four, else none).
// All integers little-endian; strings UTF-16LE with their length in units including
// the terminating NUL. A sealed file ends in the trailer of Seal.h.
#pragma once

#include <cstdint>

#include "checksumfile/ByteStreams.h"
#include "checksumfile/Seal.h"
#include "checksumfile/SignatureSection.h"
#include "scan/State.h"

namespace Quillet {

// Returns S_OK, or the status of the first failed write, or kSigningFailed. A sealed
// file ends in the signature section p_signature asks for, before the seal. p_pTap,
// when set, sees every byte written.
HRESULT WriteChecksumFile(const State& p_state, ByteTarget& p_target, SealMode p_eSeal,
                          const stcWriteSignature& p_signature = {}, DigestTap* p_pTap = nullptr);

}  // namespace Quillet
