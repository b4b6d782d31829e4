// The optional sections of a sealed checksum file: after the last root's block and
// before the seal (Seal.h). Readers that follow the format stop after the last root and
// never see them; a file without them loads as before. Each section is
//
//   offset  bytes  field
//   0       8      marker, 8 ASCII bytes
//   8       4      version of the payload's layout, little-endian
//   12      8      length of the payload that follows, little-endian
//   20      len    payload
//
// QUILLET_SECTIONS is the one list of the sections this system knows, in the order a
// file holds them. A known marker out of that order or twice refuses the file, so does
// a head or payload that runs past the body; an unknown marker is skipped by its length
// (a later version's section). What each section's version means, and what a reader
// does with a version it does not know, is its handler's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checksumfile/ByteStreams.h"

namespace Quillet {

class State;

// X(name, marker): the sections in the order they appear.
#define QUILLET_SECTIONS(X)      \
  X(Metadata, "QMETADAT")        \
  X(Signature, "QSIGNATR")

enum class SectionKind : uint8_t {
#define QUILLET_SECTION_KIND(name, marker) name,
  QUILLET_SECTIONS(QUILLET_SECTION_KIND)
#undef QUILLET_SECTION_KIND
};

constexpr size_t kSectionCount = 0
#define QUILLET_SECTION_COUNT(name, marker) +1
    QUILLET_SECTIONS(QUILLET_SECTION_COUNT)
#undef QUILLET_SECTION_COUNT
    ;

constexpr size_t kSectionMarkerBytes = 8;
constexpr size_t kSectionHeadBytes = 20;

struct stcSectionHead {
  uint8_t abMarker[kSectionMarkerBytes];
  uint32_t ulVersion;
  uint64_t ullLength;
  // Where the section's first byte (its marker) lies in the file.
  uint64_t ullOffset;
};

// The 8 marker bytes of p_eKind.
const uint8_t* SectionMarker(SectionKind p_eKind);

// Writes the head of a section of p_eKind whose payload of p_ullLength bytes follows.
void PutSectionHead(OutputBuffer& p_out, SectionKind p_eKind, uint32_t p_ulVersion, uint64_t p_ullLength);

// Writes every section p_state has, in the list's order (the writer of a sealed file
// calls it after the last root's block).
void WriteSections(const State& p_state, OutputBuffer& p_out);

// Reads sections while bytes of the input remain (the reader calls it after the last
// root, with the input ending where the body ends). S_OK, or
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a section out of order, twice, running
// past the body or refused by its handler, or the status of a failed read.
HRESULT ReadSections(InputBuffer& p_in, State& p_state);

}  // namespace Quillet
