// Compare-Data: walks two snapshots in step, root by root and level by level, and
// reports every entry that is new ('+'), missing ('-') or a changed file ('*'), each
// with what changed (Sinks.h).
#pragma once

#include "commands/Sinks.h"
#include "scan/ChecksumKind.h"
#include "scan/Entry.h"
#include "scan/State.h"

namespace Quillet {

// What Compare-Data does beyond reporting the records, as bits: find the moved files,
// and compare the entries' identity (inode and device, link count, change time), which
// differs for every copy on another disk or machine.
constexpr uint32_t kCompareMoves = 0x1;
constexpr uint32_t kCompareIdentity = 0x2;

// Roots are paired by position; every path is formed with the second snapshot's root
// path, except for roots the second snapshot lacks, whose entries are reported missing
// under the first snapshot's root path. With kCompareMoves, the moved files
// (MovePairing) follow the records through WriteMove. A directory on both sides gets a
// '*' record when its metadata differs (MetadataChanges). Returns false when the sink
// asked to stop.
bool CompareData(const State& p_first, const State& p_second, DifferenceSink& p_sink, uint32_t p_ulFlags = 0);

// The compared properties in which two file entries differ (kChange* bits), on what
// both snapshots' kinds carry: the size always, word 0 when both are 'c', words 0 to 3
// when both are 'm', the creation and last write times when both are 'd'; and their
// metadata (MetadataChanges); kChangeNotCompared when the kinds agree and either file
// could not be read. Zero when the files are equal. p_pSharedKind is the row
// of the kind both snapshots have, or null when their kinds differ.
uint32_t FileChanges(const Entry& p_first, const Entry& p_second, const ChecksumKind* p_pSharedKind,
                     uint32_t p_ulFlags = 0);

// The metadata in which two entries differ, on what both carry: mode, owner, group and
// security digest; with kCompareIdentity also inode and device (kChangeInode), link
// count and change time.
uint32_t MetadataChanges(const Entry& p_first, const Entry& p_second, uint32_t p_ulFlags);

}  // namespace Quillet
