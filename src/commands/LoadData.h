// Load-Data: reads a checksum file into a new snapshot. A file that cannot be opened
// or is short or malformed gets an error line, and no snapshot is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "commands/CommandStatus.h"
#include "platform/Host.h"
#include "scan/State.h"

namespace Quillet {

CommandStatus LoadData(Host& p_host, const char16_t* p_strPath, std::unique_ptr<State>& p_pResult);

// Load-Data of the bytes of a checksum file that lie in memory (a snapshot that came
// from another process): the same reader with the same checks and the same error line
// for bytes that are short or malformed, without a path.
CommandStatus LoadDataFromMemory(Host& p_host, const uint8_t* p_pBytes, size_t p_nBytes,
                                 std::unique_ptr<State>& p_pResult);

}  // namespace Quillet
