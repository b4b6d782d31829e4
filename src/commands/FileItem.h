// The values of one entry as a flattened record: a file's size and, by the kind of the
// snapshot it belongs to, its checksum words or its creation and last write times, and
// the metadata the scan recorded of a file or a directory (a directory's kind is 0).
// Get-Items writes them, and Compare-Data hands them over for each side of a record.
#pragma once

#include "commands/Sinks.h"
#include "scan/Entry.h"

namespace Quillet {

// The record of an entry, without its path; the checksum and metadata point into the
// entry.
ChecksumItem FileItem(const Entry& p_entry, char16_t p_cKind);

}  // namespace Quillet
