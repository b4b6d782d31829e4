// The Windows headers for the Win32 implementation of the platform layer, and the
// casts between the engine's char16_t and Windows' 16-bit wchar_t. windows.h defines
// the same names that platform/WinTypes.h declares (ERROR_*, FILE_ATTRIBUTE_*, S_OK,
// HRESULT_FROM_WIN32) as macros of the same values; WinTypes.h is therefore included
// first, and every file includes this header after the platform headers it needs.
#pragma once

#include "platform/WinTypes.h"

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is one UTF-16 unit");

namespace Quillet {

inline const wchar_t* AsWide(const char16_t* p_str) { return reinterpret_cast<const wchar_t*>(p_str); }
inline wchar_t* AsWide(char16_t* p_str) { return reinterpret_cast<wchar_t*>(p_str); }
inline const char16_t* FromWide(const wchar_t* p_str) { return reinterpret_cast<const char16_t*>(p_str); }

}  // namespace Quillet
