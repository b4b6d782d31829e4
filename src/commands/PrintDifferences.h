// Print-Differences: the string of one difference record.
#pragma once

#include <cstdint>

#include "commands/Sinks.h"

namespace Quillet {

// Writes the path followed by the code's text; nothing for an unknown code. Returns
// false when the sink asked to stop.
bool PrintDifference(const char16_t* p_strPath, uint32_t p_nLength, char16_t p_cType, StringSink& p_sink);

}  // namespace Quillet
