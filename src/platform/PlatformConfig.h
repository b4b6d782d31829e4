// The build's platform choices in one place: the native path style, its separator,
// the character of the system's own paths, and the longest path one system call
// takes. Everything above the platform layer reads them from here; a new platform
// adds its branch below.
#pragma once

#include <cstddef>

namespace Quillet {

enum class PathStyle { Windows, Posix };

#if defined(_WIN32)
constexpr PathStyle kNativePathStyle = PathStyle::Windows;
constexpr char16_t kPathSeparator = u'\\';
// The system takes paths as UTF-16 units; its limit counts them.
constexpr bool kSystemPathsAreUtf8 = false;
using SystemChar = wchar_t;
constexpr size_t kMaxPathBytes = 32767;
#define QUILLET_SEPARATOR_W u"\\"
#else
constexpr PathStyle kNativePathStyle = PathStyle::Posix;
constexpr char16_t kPathSeparator = u'/';
// The system takes paths as UTF-8 bytes; its limit (PATH_MAX) counts them with
// the terminator.
constexpr bool kSystemPathsAreUtf8 = true;
using SystemChar = char;
constexpr size_t kMaxPathBytes = 4096;
#define QUILLET_SEPARATOR_W u"/"
#endif

// Wherever the system joins a root path and a name ("%s" separator "%s"), the
// native separator stands between them.
#define QUILLET_JOIN_FORMAT_W u"%s" QUILLET_SEPARATOR_W u"%s"

}  // namespace Quillet
