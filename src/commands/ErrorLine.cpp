/*
 * Formats one error line from a printf-style format and hands it to the host, turning the host's
 * answer into a command status.
 */
#include "commands/ErrorLine.h"

#include <cstdarg>

#include "commands/TextBuffer.h"

namespace Quillet {

CommandStatus ReportError(Host& p_host, const ErrorSubject& p_subject, const char16_t* p_strFormat, ...) {
  TextBuffer line;
  va_list args;
  va_start(args, p_strFormat);
  try {
    line.AppendFormatV(p_strFormat, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return p_host.WriteErrorLine(line.GetText(), line.GetLength(), p_subject) ? CommandStatus::Failed
                                                                            : CommandStatus::Stopped;
}

CommandStatus ReportFailure(Host& p_host, ErrorKind p_kind, const char16_t* p_strTarget, const char16_t* p_strFormat,
                            HRESULT p_hrStatus) {
  // The extracted Win32 code serves as the subject's code and as the line's one placeholder value.
  const uint32_t code = HRESULT_CODE(p_hrStatus);
  return ReportError(p_host, SubjectOf(p_kind, code, p_strTarget), p_strFormat, code);
}

}  // namespace Quillet
