/*
 * Implements TextBuffer's formatted and path appends, which all grow the same std::u16string. Each
 * append lands after the text already there, so several appends build one string.
 */
#include "commands/TextBuffer.h"

#include "foundation/Formatter.h"
#include "foundation/OStringFunctions.h"
#include "platform/PlatformConfig.h"

namespace Quillet {

void TextBuffer::AppendFormat(const char16_t* p_strFormat, ...) {
  va_list args;
  va_start(args, p_strFormat);
  // va_end must run on every path, so a throw from the formatter ends the argument list before it
  // is rethrown.
  try {
    AppendFormatV(p_strFormat, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void TextBuffer::AppendFormatV(const char16_t* p_strFormat, va_list p_args) {
  const size_t start = m_str.size();
  // resize keeps room for the terminator, which the formatter writes as 0.
  FormatMeasured<char16_t>(
      [this, start](uint32_t p_n) {
        m_str.resize(start + p_n);
        return m_str.data() + start;
      },
      p_strFormat, p_args);
}

void TextBuffer::AppendEntryPath(const char16_t* p_strRoot, const char16_t* p_strName) {
  m_str.append(p_strRoot, OStringFunctions::Length(p_strRoot));
  // The separator is written even when the root is empty, so the name always follows a separator.
  m_str.push_back(kPathSeparator);
  m_str.append(p_strName, OStringFunctions::Length(p_strName));
}

}  // namespace Quillet
