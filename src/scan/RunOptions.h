// What one scan uses beyond the arguments of State::Process, all optional. The command
// owns it for one scan and hands it to State::Process; it must live until the last
// add returns and EndScan lets go of it.
#pragma once

#include <cstdint>

#include "foundation/ExcludeFilter.h"

namespace Quillet {

class State;

struct RunOptions {
  // An earlier snapshot of the same checksum kind: a file that evidently did not change
  // takes its checksum from there and is not read (ReferenceLevel).
  const State* pReference = nullptr;
  // The entries to leave out; an empty filter leaves out nothing.
  ExcludeFilter exclude;
  // Threads that open and list directories ahead of the walk; 1 for none. The files
  // are read ahead by the calculator's own workers.
  uint32_t nWorkers = 1;
  // Records each entry's security digest (SecurityDigest.h).
  bool bSecurity = false;
  // The walk keeps to the file system of each root: a directory on another one (a
  // mount point) is recorded with nothing below it, as a link to a directory is.
  bool bOneFileSystem = false;
  // A folder that cannot be listed and a file that cannot be read are reported and
  // passed over: the folder keeps an empty level (a root is left out), the file stays
  // without a checksum. Otherwise the first failure ends the walk of the root.
  bool bSkipUnreadable = false;
};

}  // namespace Quillet
