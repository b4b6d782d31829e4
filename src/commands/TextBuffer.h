// A growable UTF-16 text into which output strings are formatted complete: every
// append measures first and grows the buffer, so no path length can overrun it. The
// storage is kept between strings, so a walk allocates only when a string is longer
// than any before it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Quillet {

class TextBuffer {
 public:
  void Clear() { m_str.clear(); }
  void Append(const char16_t* p_str, uint32_t p_nLength) {
    if (p_nLength != 0) m_str.append(p_str, p_nLength);
  }
  // Formats with the engine's formatter; arguments are inserted, never read as formats.
  void AppendFormat(const char16_t* p_strFormat, ...);
  void AppendFormatV(const char16_t* p_strFormat, va_list p_args);
  // The full path of an entry: its root's path, the native separator and the entry's
  // name (its path relative to the root).
  void AppendEntryPath(const char16_t* p_strRoot, const char16_t* p_strName);

  const char16_t* GetText() const { return m_str.c_str(); }
  uint32_t GetLength() const { return static_cast<uint32_t>(m_str.size()); }

 private:
  std::u16string m_str;
};

}  // namespace Quillet
