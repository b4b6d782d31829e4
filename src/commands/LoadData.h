// Load-Data: reads a checksum file into a new snapshot. A file that cannot be opened
// or is short or malformed gets an error line, and no snapshot is made.
#pragma once

#include <memory>

#include "commands/CommandStatus.h"
#include "platform/Host.h"
#include "scan/State.h"

namespace Quillet {

CommandStatus LoadData(Host& p_host, const char16_t* p_strPath, std::unique_ptr<State>& p_pResult);

}  // namespace Quillet
