#include "commands/TextBuffer.h"

#include <cstdarg>

#include "foundation/Formatter.h"

namespace Quillet {

void TextBuffer::AppendFormat(const char16_t* p_strFormat, ...) {
  va_list args;
  va_start(args, p_strFormat);
  va_list count;
  va_copy(count, args);
  uint32_t n = FormatV<char16_t>(nullptr, p_strFormat, count);
  va_end(count);
  size_t start = m_str.size();
  try {
    m_str.resize(start + n);
  } catch (...) {
    va_end(args);
    throw;
  }
  // resize keeps room for the terminator, which FormatV writes as 0.
  FormatV<char16_t>(m_str.data() + start, p_strFormat, args);
  va_end(args);
}

}  // namespace Quillet
