// Calculate-Checksum: resolves the paths, sorts them into file roots (first) and
// directory roots, and scans them into one new snapshot. Every path that does not
// exist is reported before anything is scanned; any failure, or a stop, releases the
// whole snapshot and makes none.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/CommandStatus.h"
#include "platform/Host.h"
#include "scan/State.h"

namespace Quillet {

// What a scan may do beyond a plain one, all optional.
struct ScanOptions {
  // An earlier snapshot: files that evidently did not change take their checksums from
  // it and are not read (ReferenceLevel). Used only when its kind is the scan's.
  const State* pReference = nullptr;
  // NUL-terminated wildcard patterns of entries to leave out (ExcludeFilter). A
  // pattern that is not valid is reported, and nothing is scanned.
  const char16_t* const* aExclude = nullptr;
  uint32_t nExclude = 0;
  // Threads that read and hash ahead: 0 for one per processor the process may use, 1
  // for none (every file is read on the calling thread). The outcome is the same for
  // every value.
  uint32_t nThrottleLimit = 1;
  // Records each entry's security digest (SecurityDigest.h), at a few system calls an
  // entry.
  bool bSecurity = false;
  // A missing root, a folder that cannot be listed and a file that cannot be read are
  // each reported and left out, and the snapshot of the rest is taken; an unreadable
  // file stays in it without a checksum, marked as not read.
  bool bSkipUnreadable = false;
  // The walk keeps to each root's file system (RunOptions::bOneFileSystem).
  bool bOneFileSystem = false;
};

// p_aPaths holds p_nCount NUL-terminated paths as the user gave them; p_cType is the
// checksum kind ('c', 'm', 'd' or 'n').
CommandStatus CalculateChecksum(Host& p_host, const char16_t* const* p_aPaths, uint32_t p_nCount, char16_t p_cType,
                                bool p_bHidden, bool p_bSystem, std::unique_ptr<State>& p_pResult,
                                const ScanOptions& p_options = ScanOptions());

}  // namespace Quillet
