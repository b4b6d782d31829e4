#include "commands/ErrorLine.h"

#include <cstdarg>

#include "commands/TextBuffer.h"
#include "foundation/Formatter.h"

namespace Quillet {

CommandStatus ReportError(Host& p_host, const ErrorSubject& p_subject, const char16_t* p_strFormat, ...) {
  va_list args;
  va_start(args, p_strFormat);
  va_list count;
  va_copy(count, args);
  std::u16string line(FormatV<char16_t>(nullptr, p_strFormat, count), u'\0');
  va_end(count);
  FormatV<char16_t>(line.data(), p_strFormat, args);
  va_end(args);
  return p_host.WriteErrorLine(line.data(), static_cast<uint32_t>(line.size()), p_subject) ? CommandStatus::Failed
                                                                                  : CommandStatus::Stopped;
}

}  // namespace Quillet
