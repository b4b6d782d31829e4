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

extern template uint32_t FormatV<char>(char*, const char*, va_list);
extern template uint32_t FormatV<char16_t>(char16_t*, const char16_t*, va_list);

}  // namespace Quillet
