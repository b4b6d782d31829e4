// The path functions, written once as templates over the character type and the
// path style; the named W and A functions below instantiate them.
#include "foundation/Path.h"

#include <cstring>

namespace Quillet {
namespace Path {
namespace {

// Picks the single separator unit for the style: backslash for Windows and slash for any other
// style.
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
  // memmove is needed because the source and destination overlap. The count includes the
  // terminator. For example, with "a/./b" (length 5), MoveDown(to 1, from 3) moves "/b" and its
  // NUL to index 1, giving "a/b" and returning 5 - 2 = 3.
  std::memmove(p_s + p_nTo, p_s + p_nFrom, static_cast<size_t>(p_nLength - p_nFrom + 1) * sizeof(T));
  return p_nLength - (p_nFrom - p_nTo);
}

// True when p_s[i] starts the component ".." that ends at a separator or the end.
template <typename T>
bool IsDotDot(const T* p_s, uint32_t p_i, T p_sep) {
  // The && chain stops at the first unit that is not a dot, so it never reads past the terminator.
  // "..x" is not a ".." component, but ".." followed by the end is.
  return p_s[p_i] == T('.') && p_s[p_i + 1] == T('.') && (p_s[p_i + 2] == p_sep || p_s[p_i + 2] == 0);
}

template <typename T>
int IsRelative(const T* p_s, Style p_style) {
  // POSIX style: only a leading "/" makes the path absolute.
  if (p_style == Style::Posix) return p_s[0] == T('/') ? 0 : 1;
  // The p_s[0] != 0 test keeps the empty text from being read beyond its terminator. Any first
  // unit followed by ':' counts as a drive form.
  if (p_s[0] != 0 && p_s[1] == T(':')) return 0;
  // A single leading backslash ("\a") is neither the drive nor the UNC form, so it falls through
  // to relative.
  if (p_s[0] == T('\\') && p_s[1] == T('\\')) return 0;
  return 1;
}

template <typename T>
OString<T> Combine(const T* p_a, const T* p_b, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t na = Length(p_a), nb = Length(p_b);
  // No separator is added after an empty first part, so "" + "b" gives "b". "a" and "a\" both give
  // "a\b". A leading separator in b is kept, so it can double.
  uint32_t nsep = (na != 0 && p_a[na - 1] != sep) ? 1 : 0;
  OString<T> str;
  // Slots for both parts, the separator and the terminator. ReleaseBuffer then sets the exact
  // length.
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
    // POSIX compaction keeps a separator only when the last unit written is not one. The w != 0
    // test guards index w-1. "a//b" becomes "a/b" and "//x" becomes "/x".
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
    // A "." component after a separator is removed with its separator: "a/./b" becomes "a/b" and
    // "a/." becomes "a". i does not advance after a removal, so "/./." chains are all removed.
    if (p_s[i] == sep && p_s[i + 1] == T('.') && (p_s[i + 2] == sep || p_s[i + 2] == 0)) {
      // Exactly "/." would otherwise become empty. The root "/" is kept, and the function returns
      // before the ".." pass, which would have nothing to do.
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
    // The POSIX root separator stays outside the component processing.
    p = p_s[0] == sep ? 1 : 0;
  } else if (n >= 2 && p_s[1] == T(':')) {
    // "C:" alone (or anything shorter than three units) is returned untouched. Otherwise p = 3
    // leaves the first three units outside the processing.
    if (n < 3) return n;
    p = 3;
  } else if (p_s[0] == sep && p_s[1] == sep) {
    // A text starting with "\\?" is returned as it is, with no ".." resolution or separator
    // collapsing.
    if (p_s[2] == T('?')) return n;
    const T* last = OStringFunctions::FindLastCharacter(p_s + 2, sep);
    // "\\srv" with no further separator is returned as it is.
    if (last == nullptr) return n;
    // p becomes the index of the last separator in the whole text after the leading pair. Only the
    // text from there on is processed.
    p = static_cast<uint32_t>(last - p_s);
  }

  // ".." components.
  for (bool changed = true; changed;) {
    changed = false;
    while (IsDotDot(p_s, p, sep)) n = MoveDown(p_s, n, p, p_s[p + 2] == 0 ? p + 2 : p + 3);
    // This holds the last separator seen whose next component is not "..", or p when there is none
    // yet. It marks where the parent of the next ".." begins.
    uint32_t remembered = p;
    for (uint32_t i = p; i < n; ++i) {
      if (p_s[i] != sep) continue;
      if (!IsDotDot(p_s, i + 1, sep)) {
        remembered = i;
        continue;
      }
      uint32_t next = i + 3;
      // A ".." at the end cuts the text at the parent: "a/b/.." has remembered = 1 and becomes
      // "a". "/a/.." becomes "/". "a/.." becomes "".
      if (p_s[next] == 0) {
        p_s[remembered] = 0;
        n = remembered;
      } else if (p_s[remembered] == sep) {
        // The parent follows a separator at remembered, so the range from that separator up to the
        // separator after ".." is removed: "a/b/../c" becomes "a/c".
        n = MoveDown(p_s, n, remembered, next);
      } else {
        // The parent is the first component, starting at p, so it is removed together with "/../".
        // For example, "a/../c" becomes "c" and "C:\a\..\b" becomes "C:\b".
        n = MoveDown(p_s, n, p, next + 1);
      }
      changed = true;
      // After each change the scan starts over from p, since the removal shifts the text under i
      // and can create a new leading "..".
      break;
    }
  }

  // Runs of separators from the start of processing on.
  if (n > p) {
    // Starting at p + 1 always keeps the unit at p, so a root or leading separator survives. Later
    // runs shrink to one unit, for example "C:\a\\b" becomes "C:\a\b".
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
  // GetBuffer(0) asks for no growth, since canonicalisation never lengthens the text.
  // ReleaseBuffer stores the shorter length.
  uint32_t n = Canonicalize(p_str.GetBuffer(0), p_style);
  p_str.ReleaseBuffer(n);
}

template <typename T>
void RemoveBackslashString(OString<T>& p_str, Style p_style) {
  uint32_t n = p_str.GetLength();
  // Only one separator is removed, so "a//" becomes "a/".
  if (n != 0 && p_str.GetString()[n - 1] == Separator<T>(p_style)) p_str.Truncate(n - 1);
}

template <typename T>
OString<T> RemoveFileName(const T* p_s, int p_nFlag, Style p_style) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, Separator<T>(p_style));
  if (last == nullptr) return OString<T>(p_s);
  uint32_t n = static_cast<uint32_t>(last - p_s);
  // "a/b/c" gives "a/b/" with flag 0 and "a/b" otherwise.
  return OString<T>(p_s, p_nFlag == 0 ? n + 1 : n);
}

template <typename T>
uint32_t RemoveFileNameInPlace(T* p_s, uint32_t p_nLength, int p_nFlag, Style p_style) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, Separator<T>(p_style));
  if (last == nullptr) return p_nLength;
  // The returned length is unchanged when there is no separator. Otherwise it is the cut position,
  // plus one when flag 0 keeps the separator.
  uint32_t n = static_cast<uint32_t>(last - p_s) + (p_nFlag == 0 ? 1 : 0);
  p_s[n] = 0;
  return n;
}

template <typename T>
const T* FindFileName(const T* p_s, Style p_style) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, Separator<T>(p_style));
  return last == nullptr ? p_s : last + 1;
}

template <typename T>
const T* FindExtension(const T* p_s) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, T('.'));
  return last == nullptr ? p_s + Length(p_s) : last + 1;
}

// Length of the text up to and including its last "." (with a "." to add when it has none).
template <typename T>
uint32_t StemLength(const T* p_s, uint32_t p_nLength, bool* p_pbAddDot) {
  const T* last = OStringFunctions::FindLastCharacter(p_s, T('.'));
  *p_pbAddDot = last == nullptr;
  // "a.txt" gives 2 ("a."), with no dot to add. "abc" gives 3, and a dot must be added.
  return last == nullptr ? p_nLength : static_cast<uint32_t>(last - p_s) + 1;
}

// Writes the new extension behind the stem of p_s, which has room for it.
template <typename T>
uint32_t WriteExtension(T* p_s, uint32_t p_nStem, bool p_bAddDot, const T* p_ext, uint32_t p_nExt) {
  uint32_t n = p_nStem;
  if (p_bAddDot) p_s[n++] = T('.');
  n += OStringFunctions::Copy(p_s + n, p_ext, p_nExt);
  // WriteExtension always writes the terminator, so callers must count a slot for it.
  p_s[n] = 0;
  return n;
}

template <typename T>
OString<T> RenameExtension(const T* p_s, const T* p_ext) {
  bool addDot;
  uint32_t n = Length(p_s), ne = Length(p_ext);
  uint32_t stem = StemLength(p_s, n, &addDot);
  // "a.txt" with "md" gives 2 + 0 + 2 = 4 ("a.md"). "abc" with "md" gives 3 + 1 + 2 = 6
  // ("abc.md").
  uint32_t total = stem + (addDot ? 1 : 0) + ne;
  OString<T> str;
  T* s = str.GetBuffer(total + 1);
  OStringFunctions::Copy(s, p_s, stem);
  WriteExtension(s, stem, addDot, p_ext, ne);
  str.ReleaseBuffer(total);
  return str;
}

template <typename T>
int RenameExtensionBuffer(T* p_s, uint32_t p_nSize, const T* p_ext) {
  bool addDot;
  uint32_t ne = Length(p_ext);
  uint32_t stem = StemLength(p_s, Length(p_s), &addDot);
  // The sum is taken in 64 bits so a huge extension cannot wrap past the size check. The stem is
  // already in place, so only the units behind it are written.
  if (static_cast<uint64_t>(stem) + (addDot ? 1 : 0) + ne + 1 > p_nSize) return 0;
  WriteExtension(p_s, stem, addDot, p_ext, ne);
  return 1;
}

template <typename T>
int RenameExtensionString(OString<T>& p_str, const T* p_ext) {
  bool addDot;
  uint32_t ne = Length(p_ext);
  uint32_t stem = StemLength(p_str.GetString(), p_str.GetLength(), &addDot);
  uint32_t total = stem + (addDot ? 1 : 0) + ne;
  // The copy also matters because writing behind the stem would overwrite an extension taken from
  // the string's own tail.
  OString<T> ext(p_ext, ne);  // the extension may lie in the string's own block
  T* s = p_str.GetBuffer(total + 1);
  p_str.ReleaseBuffer(WriteExtension(s, stem, addDot, ext.GetString(), ne));
  return 0;
}

template <typename T>
void AddBackslashString(OString<T>& p_str, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t n = p_str.GetLength();
  // Empty text gets no separator, and a text that already ends with one gets no second one.
  if (n == 0 || p_str.GetString()[n - 1] == sep) return;
  // Two more slots are needed, one for the separator and one for the terminator.
  T* s = p_str.GetBuffer(n + 2);
  s[n] = sep;
  p_str.ReleaseBuffer(n + 1);
}

template <typename T>
int32_t AddBackslashBuffer(T* p_s, uint32_t p_nSize, Style p_style, bool p_bLengthAfter) {
  const T sep = Separator<T>(p_style);
  uint32_t n = Length(p_s);
  // No room is needed when nothing is appended. The current length is returned in both forms, even
  // when the buffer is full.
  if (n == 0 || p_s[n - 1] == sep) return static_cast<int32_t>(n);
  // The separator and the terminator must both fit. The sum is taken in 64 bits so it cannot wrap.
  if (static_cast<uint64_t>(n) + 2 > p_nSize) return -1;
  p_s[n] = sep;
  p_s[n + 1] = 0;
  return static_cast<int32_t>(p_bLengthAfter ? n + 1 : n);
}

template <typename T>
int AppendBackslash(OString<T>& p_str, Style p_style) {
  uint32_t n = p_str.GetLength();
  // No tests are made here, so an empty text becomes the root and an existing trailing separator
  // is doubled.
  T* s = p_str.GetBuffer(n + 2);
  s[n] = Separator<T>(p_style);
  p_str.ReleaseBuffer(n + 1);
  return 1;
}

template <typename T>
HRESULT AppendBuffer(T* p_s, uint32_t p_nSize, const T* p_component, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t n = Length(p_s), nc = Length(p_component);
  uint32_t nsep = (n != 0 && p_s[n - 1] != sep) ? 1 : 0;
  // The size is checked before any write, so on failure the buffer is exactly as given.
  if (static_cast<uint64_t>(n) + nsep + nc + 1 > p_nSize) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  if (nsep != 0) p_s[n++] = sep;
  n += OStringFunctions::Copy(p_s + n, p_component, nc);
  p_s[n] = 0;
  return S_OK;
}

template <typename T>
int AppendString(OString<T>& p_str, const T* p_component, Style p_style) {
  const T sep = Separator<T>(p_style);
  uint32_t n = p_str.GetLength(), nc = Length(p_component);
  // Unlike Combine, n == 0 also yields a separator.
  uint32_t nsep = (n == 0 || p_str.GetString()[n - 1] != sep) ? 1 : 0;
  // The component may be the string's own text: copy it before the block can move.
  OString<T> component(p_component, nc);
  // GetBuffer may move the block. This is why the component was copied before it.
  T* s = p_str.GetBuffer(n + nsep + nc + 1);
  if (nsep != 0) s[n++] = sep;
  n += OStringFunctions::Copy(s + n, component.GetString(), nc);
  p_str.ReleaseBuffer(n);
  return 0;
}

template <typename T>
HRESULT CopyBuffer(T* p_dest, uint32_t p_nSize, const T* p_s) {
  uint32_t n = Length(p_s);
  // One more slot is needed for the terminator, and Copy is given n + 1 so the terminator is
  // copied too.
  if (static_cast<uint64_t>(n) + 1 > p_nSize) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  OStringFunctions::Copy(p_dest, p_s, n + 1);
  return S_OK;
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
  // Empty text returns 0 at once, which keeps n - 1 from wrapping.
  if (n == 0) return 0;
  if (p_pBuffer[n - 1] == Separator<char16_t>(p_style)) {
    p_pBuffer[n - 1] = 0;
    return 0;
  }
  // "ab" returns 1, while "ab\" becomes "ab" and returns 0.
  return n - 1;
}
uint32_t PathRemoveBackslashA(char* p_pBuffer, Style p_style) {
  uint32_t n = Length(p_pBuffer);
  if (n == 0) return 0;
  if (p_pBuffer[n - 1] == Separator<char>(p_style)) p_pBuffer[n - 1] = 0;
  // "ab/" becomes "ab" and still returns 2, the index of the removed separator.
  return n - 1;
}

OString<char16_t> _PathRemoveFileNameW(const char16_t* p_strPath, int p_nFlag, Style p_style) {
  return RemoveFileName(p_strPath, p_nFlag, p_style);
}
OString<char> _PathRemoveFileNameA(const char* p_strPath, int p_nFlag, Style p_style) {
  return RemoveFileName(p_strPath, p_nFlag, p_style);
}

char16_t* PathRemoveFileNameW(char16_t* p_pBuffer, int p_nFlag, Style p_style) {
  // FindLastCharacter returns a const pointer, and the const is cast away because the buffer is
  // the caller's writable array.
  auto* last = const_cast<char16_t*>(OStringFunctions::FindLastCharacter(p_pBuffer, Separator<char16_t>(p_style)));
  // Flag 0 ends the text just after the separator. Any other flag overwrites the separator itself.
  // The returned pointer is the separator's position either way.
  if (last != nullptr) last[p_nFlag == 0 ? 1 : 0] = 0;
  return last;
}
char* PathRemoveFileNameA(char* p_pBuffer, int p_nFlag, Style p_style) {
  auto* last = const_cast<char*>(OStringFunctions::FindLastCharacter(p_pBuffer, Separator<char>(p_style)));
  if (last != nullptr) last[p_nFlag == 0 ? 1 : 0] = 0;
  return last;
}
uint32_t PathRemoveFileNameW(OString<char16_t>& p_str, int p_nFlag, Style p_style) {
  // The cut only shortens the text, so no growth is asked for.
  uint32_t n = RemoveFileNameInPlace(p_str.GetBuffer(0), p_str.GetLength(), p_nFlag, p_style);
  p_str.ReleaseBuffer(n);
  return n;
}
uint32_t PathRemoveFileNameA(OString<char>& p_str, int p_nFlag, Style p_style) {
  uint32_t n = RemoveFileNameInPlace(p_str.GetBuffer(0), p_str.GetLength(), p_nFlag, p_style);
  p_str.ReleaseBuffer(n);
  return n;
}

const char16_t* PathFindFileNameW(const char16_t* p_strPath, Style p_style) { return FindFileName(p_strPath, p_style); }
const char* PathFindFileNameA(const char* p_strPath, Style p_style) { return FindFileName(p_strPath, p_style); }
const char16_t* PathFindExtensionW(const char16_t* p_strPath) { return FindExtension(p_strPath); }
const char* PathFindExtensionA(const char* p_strPath) { return FindExtension(p_strPath); }

OString<char16_t> _PathRenameExtensionW(const char16_t* p_strPath, const char16_t* p_strExtension) {
  return RenameExtension(p_strPath, p_strExtension);
}
OString<char> _PathRenameExtensionA(const char* p_strPath, const char* p_strExtension) {
  return RenameExtension(p_strPath, p_strExtension);
}
int PathRenameExtensionW(char16_t* p_pBuffer, uint32_t p_nSize, const char16_t* p_strExtension) {
  return RenameExtensionBuffer(p_pBuffer, p_nSize, p_strExtension);
}
int PathRenameExtensionA(char* p_pBuffer, uint32_t p_nSize, const char* p_strExtension) {
  return RenameExtensionBuffer(p_pBuffer, p_nSize, p_strExtension);
}
int PathRenameExtensionW(OString<char16_t>& p_str, const char16_t* p_strExtension) {
  return RenameExtensionString(p_str, p_strExtension);
}
int PathRenameExtensionA(OString<char>& p_str, const char* p_strExtension) {
  return RenameExtensionString(p_str, p_strExtension);
}

void PathAddBackslashW(OString<char16_t>& p_str, Style p_style) { AddBackslashString(p_str, p_style); }
void PathAddBackslashA(OString<char>& p_str, Style p_style) { AddBackslashString(p_str, p_style); }
int32_t PathAddBackslashW(char16_t* p_pBuffer, uint32_t p_nSize, Style p_style) {
  // The wide form reports the length after the append.
  return AddBackslashBuffer(p_pBuffer, p_nSize, p_style, true);
}
int32_t PathAddBackslashA(char* p_pBuffer, uint32_t p_nSize, Style p_style) {
  // The narrow form reports the length before the append.
  return AddBackslashBuffer(p_pBuffer, p_nSize, p_style, false);
}
int PathAppendBackslashW(OString<char16_t>& p_str, Style p_style) { return AppendBackslash(p_str, p_style); }
int PathAppendBackslashA(OString<char>& p_str, Style p_style) { return AppendBackslash(p_str, p_style); }

HRESULT PathAppendW(char16_t* p_pBuffer, uint32_t p_nSize, const char16_t* p_strComponent, Style p_style) {
  return AppendBuffer(p_pBuffer, p_nSize, p_strComponent, p_style);
}
HRESULT PathAppendA(char* p_pBuffer, uint32_t p_nSize, const char* p_strComponent, Style p_style) {
  return AppendBuffer(p_pBuffer, p_nSize, p_strComponent, p_style);
}
int PathAppendW(OString<char16_t>& p_str, const char16_t* p_strComponent, Style p_style) {
  return AppendString(p_str, p_strComponent, p_style);
}
int PathAppendA(OString<char>& p_str, const char* p_strComponent, Style p_style) {
  return AppendString(p_str, p_strComponent, p_style);
}

HRESULT PathCopyW(char16_t* p_pDest, uint32_t p_nSize, const char16_t* p_strPath) {
  return CopyBuffer(p_pDest, p_nSize, p_strPath);
}
HRESULT PathCopyA(char* p_pDest, uint32_t p_nSize, const char* p_strPath) { return CopyBuffer(p_pDest, p_nSize, p_strPath); }

}  // namespace Path
}  // namespace Quillet
