// The metadata section of a checksum file (Sections.h): what a scan recorded of each
// entry beyond the 36-byte head the file stores for it. Version 1's payload is one
// record per entry, in the file's order of entries (the walk's pre-order), each
//
//   bits      1 byte: kMetadataPosix, kMetadataIdentity, kMetadataSecurity,
//             kMetadataNotRead (WinTypes.h); no other bit
//   posix     with kMetadataPosix: mode, uid, gid, 4 bytes each
//   identity  with kMetadataIdentity: inode, device, link count, change time
//             (a FILETIME number), 8 bytes each
//   security  with kMetadataSecurity: the 32 bytes of the digest
//
// all little-endian. A record with bits 0 says the entry carries nothing.
//
// Version 2, written only for a snapshot whose entries carry owner and group SIDs
// (Windows), starts with a table of the SIDs they name: their count (4 bytes), then
// each SID's text as its count of UTF-16 units (4 bytes) and the units. Its records
// are those of version 1 whose bits may also hold kMetadataSids (never with
// kMetadataPosix): then the owner's and the group's number in the table (4 bytes
// each) follow where posix would be. A reader of version 1 passes version 2 over, and
// the snapshot loads without its metadata.
#pragma once

#include "checksumfile/ByteStreams.h"
#include "checksumfile/Sections.h"

namespace Quillet {

class State;

// Writes the section when the snapshot's entries carry metadata; else nothing.
void WriteMetadataSection(const State& p_state, OutputBuffer& p_out);
// Reads the payload and gives each entry of p_state its record: each level gets its
// records as a metadata stream beside its packed entries, which stay as they are. A
// version this reader does not know is passed over, and the snapshot then has no
// metadata; a record count or bit that disagrees with the snapshot refuses the file.
HRESULT ReadMetadataSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state);

}  // namespace Quillet
