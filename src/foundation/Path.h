// Path functions: tests, joins, cuts and canonicalisation of path texts. Every
// function is written once over a path style. The Windows style separates with "\"
// and knows the drive form ("C:"), the UNC form ("\\srv") and the long-path prefix
// ("\\?\"); the POSIX style separates with "/" and a path is absolute when it starts
// with "/". The build's own paths use kNativeStyle, which the platform configuration
// chooses.
//
// Only PathFileExists, PathIsDirectory and PathSearch ask the file system.
//
// W forms work on UTF-16 text, A forms on bytes (UTF-8). Functions whose name starts
// with an underscore return a new string in an exact block. Buffer forms change a
// caller's NUL-terminated array in place; where they can grow the text they take its
// size in slots and leave the buffer unchanged when the result would not fit.
#pragma once

#include <cstdint>

#include "foundation/OArray.h"
#include "foundation/OString.h"
#include "platform/PlatformConfig.h"
#include "platform/WinTypes.h"

namespace Quillet {
namespace Path {

using Style = PathStyle;

constexpr Style kNativeStyle = kNativePathStyle;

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

// Buffer form: cuts at the last separator (flag 0 keeps it) and returns its position,
// or null with the text unchanged when there is none.
char16_t* PathRemoveFileNameW(char16_t* p_pBuffer, int p_nFlag, Style p_style = kNativeStyle);
char* PathRemoveFileNameA(char* p_pBuffer, int p_nFlag, Style p_style = kNativeStyle);
// String form: the same; sets and returns the new length.
uint32_t PathRemoveFileNameW(OString<char16_t>& p_str, int p_nFlag, Style p_style = kNativeStyle);
uint32_t PathRemoveFileNameA(OString<char>& p_str, int p_nFlag, Style p_style = kNativeStyle);

// The character after the last separator (the start when there is none, the
// terminator when the path ends with one).
const char16_t* PathFindFileNameW(const char16_t* p_strPath, Style p_style = kNativeStyle);
const char* PathFindFileNameA(const char* p_strPath, Style p_style = kNativeStyle);

// The character after the last "." anywhere in the path (a directory component
// included), or the terminator when there is none.
const char16_t* PathFindExtensionW(const char16_t* p_strPath);
const char* PathFindExtensionA(const char* p_strPath);

// --- Extensions --------------------------------------------------------------------

// Everything after the last "." replaced by the extension (given without its dot);
// with no "." in the path, "." and the extension are appended.
OString<char16_t> _PathRenameExtensionW(const char16_t* p_strPath, const char16_t* p_strExtension);
OString<char> _PathRenameExtensionA(const char* p_strPath, const char* p_strExtension);
// Buffer form: 1, or 0 with the buffer unchanged when the result and its terminator
// need more than p_nSize slots.
int PathRenameExtensionW(char16_t* p_pBuffer, uint32_t p_nSize, const char16_t* p_strExtension);
int PathRenameExtensionA(char* p_pBuffer, uint32_t p_nSize, const char* p_strExtension);
// String form: grows the block to exactly the needed size when too small; returns 0.
int PathRenameExtensionW(OString<char16_t>& p_str, const char16_t* p_strExtension);
int PathRenameExtensionA(OString<char>& p_str, const char* p_strExtension);

// --- Appending ---------------------------------------------------------------------

// Appends a separator unless the text already ends with one. An empty text stays
// empty: a separator would turn "no path" into the root. The block grows to exactly
// length + 2 slots when it has no room.
void PathAddBackslashW(OString<char16_t>& p_str, Style p_style = kNativeStyle);
void PathAddBackslashA(OString<char>& p_str, Style p_style = kNativeStyle);
// Buffer form of p_nSize slots. Wide: the resulting length; narrow: the length before
// the append. -1 with the buffer unchanged when the separator does not fit.
int32_t PathAddBackslashW(char16_t* p_pBuffer, uint32_t p_nSize, Style p_style = kNativeStyle);
int32_t PathAddBackslashA(char* p_pBuffer, uint32_t p_nSize, Style p_style = kNativeStyle);

// Appends a separator unconditionally (exact growth); returns 1.
int PathAppendBackslashW(OString<char16_t>& p_str, Style p_style = kNativeStyle);
int PathAppendBackslashA(OString<char>& p_str, Style p_style = kNativeStyle);

// Buffer form of p_nSize slots: a separator unless the text is empty or ends with one,
// then the component. S_OK, or 0x800700EA with the buffer unchanged when the result
// and its terminator do not fit.
HRESULT PathAppendW(char16_t* p_pBuffer, uint32_t p_nSize, const char16_t* p_strComponent,
                    Style p_style = kNativeStyle);
HRESULT PathAppendA(char* p_pBuffer, uint32_t p_nSize, const char* p_strComponent, Style p_style = kNativeStyle);
// String form: as _PathCombineW in place, except that an empty string receives the
// separator too ("" + "x" gives "/x"). Exact growth; returns 0.
int PathAppendW(OString<char16_t>& p_str, const char16_t* p_strComponent, Style p_style = kNativeStyle);
int PathAppendA(OString<char>& p_str, const char* p_strComponent, Style p_style = kNativeStyle);

// Copies the path and its terminator into a buffer of p_nSize slots: S_OK, or
// 0x800700EA with the buffer unchanged when it does not fit.
HRESULT PathCopyW(char16_t* p_pDest, uint32_t p_nSize, const char16_t* p_strPath);
HRESULT PathCopyA(char* p_pDest, uint32_t p_nSize, const char* p_strPath);

// --- Questions to the file system ----------------------------------------------------

// 1 when the path names anything (a link is followed), else 0.
int PathFileExistsW(const char16_t* p_strPath);
int PathFileExistsA(const char* p_strPath);
// FILE_ATTRIBUTE_DIRECTORY (0x10) for a directory, else 0 (also when nothing is there).
uint32_t PathIsDirectoryW(const char16_t* p_strPath);
uint32_t PathIsDirectoryA(const char* p_strPath);

// An absolute name: 1 when it exists (the result becomes a copy of it), else 0. A
// relative name is tried below each directory in order ("dir" separator "name"); the
// first that exists becomes the result and gives 1. 0 leaves the result unchanged.
int PathSearchW(OString<char16_t>& p_strResult, const char16_t* p_strName,
                const OArray<OString<char16_t>, const OString<char16_t>&>& p_aDirectories,
                Style p_style = kNativeStyle);
int PathSearchA(OString<char>& p_strResult, const char* p_strName,
                const OArray<OString<char>, const OString<char>&>& p_aDirectories, Style p_style = kNativeStyle);

}  // namespace Path
}  // namespace Quillet
