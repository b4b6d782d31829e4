// Formats one error line completely and writes it to the host unchanged.
#pragma once

#include "commands/CommandStatus.h"
#include "foundation/ErrorKind.h"
#include "platform/WinTypes.h"

namespace Quillet {

// Failed after the line was written; Stopped when the host answered stop.
CommandStatus ReportError(Host& p_host, const ErrorSubject& p_subject, const char16_t* p_strFormat, ...);
// A line of p_kind about p_strTarget whose one placeholder (0x%x) shows a failure: the
// Win32 error code the status was made from, as the system's own error codes show.
CommandStatus ReportFailure(Host& p_host, ErrorKind p_kind, const char16_t* p_strTarget, const char16_t* p_strFormat,
                            HRESULT p_hrStatus);

}  // namespace Quillet
