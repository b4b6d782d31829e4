// The metadata section of a checksum file (Sections.h): what a scan recorded of each
// entry beyond the 36-byte head the file stores for it.
#pragma once

#include "checksumfile/ByteStreams.h"
#include "checksumfile/Sections.h"

namespace Quillet {

class State;

// Writes the section when the snapshot's entries carry metadata; else nothing.
void WriteMetadataSection(const State& p_state, OutputBuffer& p_out);
// Reads the payload; a version this reader does not know is passed over, and the
// snapshot then has no metadata.
HRESULT ReadMetadataSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state);

}  // namespace Quillet
