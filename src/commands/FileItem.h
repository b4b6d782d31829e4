// The values of one file entry as a flattened record: its size and, by the kind of the
// snapshot it belongs to, its checksum words or its creation and last write times.
// Get-Items writes them, and Compare-Data hands them over for each side of a record.
#pragma once

#include "commands/Sinks.h"
#include "scan/Entry.h"

namespace Quillet {

// The record of a file entry, without its path; the checksum points into the entry.
ChecksumItem FileItem(const Entry& p_entry, char16_t p_cKind);

}  // namespace Quillet
