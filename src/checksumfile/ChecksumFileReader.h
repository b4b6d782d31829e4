// Reads a checksum file into a new snapshot. The reader trusts no count or length:
// each is checked against what remains of the input before anything is read or
// allocated, a name may hold at most 32768 units with its NUL, and nested blocks are
// followed with a heap stack, so no input can overrun a buffer, exhaust memory out of
// proportion to its size, or exhaust the call stack. A sealed file (Seal.h) is checked
// against its seal as it is read.
#pragma once

#include <cstdint>
#include <memory>

#include "checksumfile/ByteStreams.h"
#include "scan/State.h"

namespace Quillet {

// S_OK with the snapshot in p_pResult, else (and p_pResult untouched) the
// HRESULT_FROM_WIN32 of:
//   ERROR_HANDLE_EOF (0x26)        the input ends inside a field, or a count or length
//                                  is larger than what remains of it;
//   ERROR_INVALID_DATA (0xd)       a length of 0 or above 32768 units, a string whose
//                                  stored length disagrees with its NUL, bytes after
//                                  the last root that are no sound sections
//                                  (Sections.h), or a seal that disagrees with the
//                                  file (whatever else is wrong with it);
//   ERROR_NOT_ENOUGH_MEMORY (0x8)  the record arena could not grow;
// or kStreamCancelled, or the status of a failed read.
// Entries are taken in file order (the writer's order). Roots come back as directory
// roots; checksum words the kind does not store, and the reserved words, are zero.
HRESULT ReadChecksumFile(ByteSource& p_source, std::unique_ptr<State>& p_pResult);

// The bytes a file entry takes at the least: its head, a name length and a NUL.
constexpr uint32_t kMinimumEntryBytes = 36 + 4 + 2;

}  // namespace Quillet
