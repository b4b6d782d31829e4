// Path functions: tests, joins, cuts and canonicalisation of path texts. Every
// function is written once over a path style. The Windows style separates with "\"
// and knows the drive form ("C:"), the UNC form ("\\srv") and the long-path prefix
// ("\\?\"); the POSIX style separates with "/" and a path is absolute when it starts
// with "/". The build's own paths use kNativeStyle.
//
// W forms work on UTF-16 text, A forms on bytes (UTF-8). Functions whose name starts
// with an underscore return a new string in an exact block. Buffer forms change a
// caller's NUL-terminated array in place; where they can grow the text they take its
// size in slots and leave the buffer unchanged when the result would not fit.
#pragma once

#include <cstdint>

#include "foundation/OString.h"

namespace Quillet {
namespace Path {

enum class Style { Windows, Posix };

constexpr Style kNativeStyle = Style::Posix;

// --- Tests -------------------------------------------------------------------------

// 0 for an absolute path (Windows: drive or UNC form; POSIX: a leading "/"), else 1.
int PathIsRelativeW(const char16_t* p_strPath, Style p_style = kNativeStyle);
int PathIsRelativeA(const char* p_strPath, Style p_style = kNativeStyle);

// --- Joining -------------------------------------------------------------------------

// a, then a separator unless a is empty or already ends with one, then b (verbatim).
OString<char16_t> _PathCombineW(const char16_t* p_strFirst, const char16_t* p_strSecond,
                                Style p_style = kNativeStyle);
OString<char> _PathCombineA(const char* p_strFirst, const char* p_strSecond, Style p_style = kNativeStyle);

// --- Canonicalisation ----------------------------------------------------------------

// Resolves "." and ".." components and shrinks runs of separators, in place; the text
// never grows. The string form sets the new length and keeps the capacity.
void PathCanonicalizeW(OString<char16_t>& p_str, Style p_style = kNativeStyle);
void PathCanonicalizeW(char16_t* p_pBuffer, Style p_style = kNativeStyle);
void PathCanonicalizeA(OString<char>& p_str, Style p_style = kNativeStyle);
void PathCanonicalizeA(char* p_pBuffer, Style p_style = kNativeStyle);

// --- Trailing separator ------------------------------------------------------------

// Removes one trailing separator (the root "/" or "C:\" loses it too).
void PathRemoveBackslashW(OString<char16_t>& p_str, Style p_style = kNativeStyle);
void PathRemoveBackslashA(OString<char>& p_str, Style p_style = kNativeStyle);
// Buffer form. Wide: 0 when a separator was removed or the text is empty, else the
// index of the last character. Narrow: the index of the last character of the text
// as given (0 for the empty text).
uint32_t PathRemoveBackslashW(char16_t* p_pBuffer, Style p_style = kNativeStyle);
uint32_t PathRemoveBackslashA(char* p_pBuffer, Style p_style = kNativeStyle);

// --- Cutting -----------------------------------------------------------------------

// Everything before the last separator, with that separator when p_nFlag is 0 and
// without it otherwise; the whole path when it has no separator.
OString<char16_t> _PathRemoveFileNameW(const char16_t* p_strPath, int p_nFlag, Style p_style = kNativeStyle);
OString<char> _PathRemoveFileNameA(const char* p_strPath, int p_nFlag, Style p_style = kNativeStyle);

}  // namespace Path
}  // namespace Quillet
