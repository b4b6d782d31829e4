// Get-Items: one flattened record per entry, in the order of Print-Data.
#pragma once

#include "commands/Sinks.h"
#include "scan/State.h"

namespace Quillet {

// Returns false when the sink asked to stop.
bool GetItems(const State& p_state, ItemSink& p_sink);

}  // namespace Quillet
