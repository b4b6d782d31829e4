// Formats one error line completely and writes it to the host unchanged.
#pragma once

#include "commands/CommandStatus.h"
#include "platform/Host.h"

namespace Quillet {

// Failed after the line was written; Stopped when the host answered stop.
CommandStatus ReportError(Host& p_host, const ErrorSubject& p_subject, const char16_t* p_strFormat, ...);

}  // namespace Quillet
