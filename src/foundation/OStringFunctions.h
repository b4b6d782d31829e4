// Low-level character functions for narrow (UTF-8) and UTF-16 text.
#pragma once

#include <cstdint>
#include <cstring>

namespace Quillet {

struct OStringFunctions {
  template <typename T>
  static uint32_t Length(const T* p_str) {
    uint32_t n = 0;
    while (p_str[n] != 0) ++n;
    return n;
  }

  template <typename T>
  static uint32_t BoundedLength(const T* p_str, uint32_t p_nMax) {
    uint32_t n = 0;
    while (n < p_nMax && p_str[n] != 0) ++n;
    return n;
  }

  // Bytes the UTF-16 text needs in UTF-8 (the narrow code page), without terminator.
  static uint32_t ConversionLength(const char16_t* p_str);

  // Converts the NUL-terminated UTF-16 text into p_pBuffer of p_nSize bytes, with a
  // terminator; returns the converted length without terminator, or -1 when the
  // buffer is too small.
  static int32_t Convert(const char16_t* p_str, char* p_pBuffer, uint32_t p_nSize);

  // Copies n characters (no terminator) and returns n.
  template <typename T>
  static uint32_t Copy(T* p_pDest, const T* p_pSource, uint32_t p_n) {
    if (p_n != 0) std::memmove(p_pDest, p_pSource, static_cast<size_t>(p_n) * sizeof(T));
    return p_n;
  }
  static uint32_t Copy(char* p_pDest, const char* p_pSource, uint32_t p_n, uint32_t p_nResult) {
    Copy(p_pDest, p_pSource, p_n);
    return p_nResult;
  }

  template <typename T>
  static const T* FindFirstBackslash(const T* p_str) {
    for (; *p_str != 0; ++p_str)
      if (*p_str == T('\\')) return p_str;
    return nullptr;
  }

  template <typename T>
  static const T* FindLastCharacter(const T* p_str, T p_c) {
    const T* last = nullptr;
    for (; *p_str != 0; ++p_str)
      if (*p_str == p_c) last = p_str;
    return last;
  }
};

// The entry order's comparison: only ASCII A to Z are folded, then the UTF-16 units
// are compared as unsigned numbers; a prefix sorts first. Independent of any locale.
inline int _wcsicmp(const char16_t* p_a, const char16_t* p_b) {
  for (;; ++p_a, ++p_b) {
    unsigned a = *p_a, b = *p_b;
    if (a - 'A' < 26u) a += 32;
    if (b - 'A' < 26u) b += 32;
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

}  // namespace Quillet
