// The path functions, written once as templates over the character type and the
// path style; the named W and A functions below instantiate them.
#include "foundation/Path.h"

#include <cstring>

namespace Quillet {
namespace Path {
namespace {

template <typename T>
constexpr T Separator(Style p_style) {
  return p_style == Style::Windows ? T('\\') : T('/');
}

template <typename T>
uint32_t Length(const T* p_str) {
  return OStringFunctions::Length(p_str);
}

// Moves the text from p_nFrom (terminator included) down to p_nTo; returns the new length.
template <typename T>
uint32_t MoveDown(T* p_s, uint32_t p_nLength, uint32_t p_nTo, uint32_t p_nFrom) {
  std::memmove(p_s + p_nTo, p_s + p_nFrom, static_cast<size_t>(p_nLength - p_nFrom + 1) * sizeof(T));
  return p_nLength - (p_nFrom - p_nTo);
}

// True when p_s[i] starts the component ".." that ends at a separator or the end.
template <typename T>
bool IsDotDot(const T* p_s, uint32_t p_i, T p_sep) {
  return p_s[p_i] == T('.') && p_s[p_i + 1] == T('.') && (p_s[p_i + 2] == p_sep || p_s[p_i + 2] == 0);
}

template <typename T>
int IsRelative(const T* p_s, Style p_style) {
  if (p_style == Style::Posix) return p_s[0] == T('/') ? 0 : 1;
  if (p_s[0] != 0 && p_s[1] == T(':')) return 0;
  if (p_s[0] == T('\\') && p_s[1] == T('\\')) return 0;
  return 1;
}

template <typename T>
OString<T> Combine(const T* p_a, const T* p_b, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t na = Length(p_a), nb = Length(p_b);
  uint32_t nsep = (na != 0 && p_a[na - 1] != sep) ? 1 : 0;
  OString<T> str;
  T* s = str.GetBuffer(na + nsep + nb + 1);
  OStringFunctions::Copy(s, p_a, na);
  if (nsep != 0) s[na] = sep;
  OStringFunctions::Copy(s + na + nsep, p_b, nb);
  str.ReleaseBuffer(na + nsep + nb);
  return str;
}

// Canonicalises p_s in place; returns the new length.
template <typename T>
uint32_t Canonicalize(T* p_s, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t n = Length(p_s);

  // A POSIX text first loses its runs of separators, so that an empty component
  // never counts as the parent of a following "..".
  if (p_style == Style::Posix) {
    uint32_t w = 0;
    for (uint32_t r = 0; r < n; ++r)
      if (!(p_s[r] == sep && w != 0 && p_s[w - 1] == sep)) p_s[w++] = p_s[r];
    p_s[w] = 0;
    n = w;
  }

  // Leading "." components.
  while (p_s[0] == T('.') && p_s[1] == sep) n = MoveDown(p_s, n, 0, 2);

  // "." components after a separator; the POSIX root "/" keeps its separator.
  for (uint32_t i = 0; i < n;) {
    if (p_s[i] == sep && p_s[i + 1] == T('.') && (p_s[i + 2] == sep || p_s[i + 2] == 0)) {
      if (p_style == Style::Posix && i == 0 && n == 2) {
        p_s[1] = 0;
        return 1;
      }
      n = MoveDown(p_s, n, i, i + 2);
    } else {
      ++i;
    }
  }

  // Where component processing starts.
  uint32_t p = 0;
  if (p_style == Style::Posix) {
    p = p_s[0] == sep ? 1 : 0;
  } else if (n >= 2 && p_s[1] == T(':')) {
    if (n < 3) return n;
    p = 3;
  } else if (p_s[0] == sep && p_s[1] == sep) {
    if (p_s[2] == T('?')) return n;
    const T* last = OStringFunctions::FindLastCharacter(p_s + 2, sep);
    if (last == nullptr) return n;
    p = static_cast<uint32_t>(last - p_s);
  }

  // ".." components.
  for (bool changed = true; changed;) {
    changed = false;
    while (IsDotDot(p_s, p, sep)) n = MoveDown(p_s, n, p, p_s[p + 2] == 0 ? p + 2 : p + 3);
    uint32_t remembered = p;
    for (uint32_t i = p; i < n; ++i) {
      if (p_s[i] != sep) continue;
      if (!IsDotDot(p_s, i + 1, sep)) {
        remembered = i;
        continue;
      }
      uint32_t next = i + 3;
      if (p_s[next] == 0) {
        p_s[remembered] = 0;
        n = remembered;
      } else if (p_s[remembered] == sep) {
        n = MoveDown(p_s, n, remembered, next);
      } else {
        n = MoveDown(p_s, n, p, next + 1);
      }
      changed = true;
      break;
    }
  }

  // Runs of separators from the start of processing on.
  if (n > p) {
    uint32_t w = p + 1;
    for (uint32_t r = p + 1; r < n; ++r)
      if (!(p_s[r] == sep && p_s[w - 1] == sep)) p_s[w++] = p_s[r];
    p_s[w] = 0;
    n = w;
  }
  return n;
}

template <typename T>
void CanonicalizeString(OString<T>& p_str, Style p_style) {
  uint32_t n = Canonicalize(p_str.GetBuffer(0), p_style);
  p_str.ReleaseBuffer(n);
}

template <typename T>
void RemoveBackslashString(OString<T>& p_str, Style p_style) {
  uint32_t n = p_str.GetLength();
  if (n != 0 && p_str.GetString()[n - 1] == Separator<T>(p_style)) p_str.Truncate(n - 1);
}

template <typename T>
OString<T> RemoveFileName(const T* p_s, int p_nFlag, Style p_style) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, Separator<T>(p_style));
  if (last == nullptr) return OString<T>(p_s);
  uint32_t n = static_cast<uint32_t>(last - p_s);
  return OString<T>(p_s, p_nFlag == 0 ? n + 1 : n);
}

}  // namespace

int PathIsRelativeW(const char16_t* p_strPath, Style p_style) { return IsRelative(p_strPath, p_style); }
int PathIsRelativeA(const char* p_strPath, Style p_style) { return IsRelative(p_strPath, p_style); }

OString<char16_t> _PathCombineW(const char16_t* p_strFirst, const char16_t* p_strSecond, Style p_style) {
  return Combine(p_strFirst, p_strSecond, p_style);
}
OString<char> _PathCombineA(const char* p_strFirst, const char* p_strSecond, Style p_style) {
  return Combine(p_strFirst, p_strSecond, p_style);
}

void PathCanonicalizeW(OString<char16_t>& p_str, Style p_style) { CanonicalizeString(p_str, p_style); }
void PathCanonicalizeW(char16_t* p_pBuffer, Style p_style) { Canonicalize(p_pBuffer, p_style); }
void PathCanonicalizeA(OString<char>& p_str, Style p_style) { CanonicalizeString(p_str, p_style); }
void PathCanonicalizeA(char* p_pBuffer, Style p_style) { Canonicalize(p_pBuffer, p_style); }

void PathRemoveBackslashW(OString<char16_t>& p_str, Style p_style) { RemoveBackslashString(p_str, p_style); }
void PathRemoveBackslashA(OString<char>& p_str, Style p_style) { RemoveBackslashString(p_str, p_style); }

uint32_t PathRemoveBackslashW(char16_t* p_pBuffer, Style p_style) {
  uint32_t n = Length(p_pBuffer);
  if (n == 0) return 0;
  if (p_pBuffer[n - 1] == Separator<char16_t>(p_style)) {
    p_pBuffer[n - 1] = 0;
    return 0;
  }
  return n - 1;
}
uint32_t PathRemoveBackslashA(char* p_pBuffer, Style p_style) {
  uint32_t n = Length(p_pBuffer);
  if (n == 0) return 0;
  if (p_pBuffer[n - 1] == Separator<char>(p_style)) p_pBuffer[n - 1] = 0;
  return n - 1;
}

OString<char16_t> _PathRemoveFileNameW(const char16_t* p_strPath, int p_nFlag, Style p_style) {
  return RemoveFileName(p_strPath, p_nFlag, p_style);
}
OString<char> _PathRemoveFileNameA(const char* p_strPath, int p_nFlag, Style p_style) {
  return RemoveFileName(p_strPath, p_nFlag, p_style);
}

}  // namespace Path
}  // namespace Quillet
