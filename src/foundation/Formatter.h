// The engine's printf-style formatter over narrow or UTF-16 characters. It knows
// exactly the conversions the system's formats use: %s (a string of the format's own
// character type), %i and %d (int32), %x (uint32), a zero flag and a width (%08x),
// %I64i (int64), %I64x (uint64) and %%. Arguments are only ever inserted, never read
// as formats. With a null buffer it only counts.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace Quillet {

// Formats into p_pBuffer (which must have room for the result and a terminator) or,
// with a null buffer, only counts. Returns the number of characters without the
// terminator; the terminator is written when a buffer is given.
template <typename T>
uint32_t FormatV(T* p_pBuffer, const T* p_strFormat, va_list p_args);

// Measures, then formats; the va_list is copied for the second pass.
template <typename T>
uint32_t FormatCount(const T* p_strFormat, ...);

// The one way a text is formatted into storage: measures it, has p_room provide space
// for that many characters and the terminator (p_room(n) returns where to write), and
// formats there. Returns the length. Every formatted string and line goes through it.
template <typename T, typename Room>
uint32_t FormatMeasured(Room&& p_room, const T* p_strFormat, va_list p_args) {
  va_list count;
  va_copy(count, p_args);
  const uint32_t n = FormatV<T>(nullptr, p_strFormat, count);
  va_end(count);
  FormatV<T>(p_room(n), p_strFormat, p_args);
  return n;
}

extern template uint32_t FormatV<char>(char*, const char*, va_list);
extern template uint32_t FormatV<char16_t>(char16_t*, const char16_t*, va_list);

}  // namespace Quillet
