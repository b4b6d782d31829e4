// Print-Data: one string per entry, the full path and, for a file, the detail line of
// the snapshot's checksum kind.
#pragma once

#include "commands/Sinks.h"
#include "scan/State.h"

namespace Quillet {

// Returns false when the sink asked to stop.
bool PrintData(const State& p_state, StringSink& p_sink);

}  // namespace Quillet
