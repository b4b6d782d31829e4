// The form in which the Win32 platform hands paths to the system: absolute, with
// backslashes, and with the long-path prefix ("\\?\", "\\?\UNC\" for a share), so
// that no call is held to MAX_PATH and a path of any length that fits a find record
// can be reached.
#pragma once

#include <string>

namespace Quillet {
namespace Win32 {

// A path the engine gives (drive, UNC, long-path or relative form) in the long form.
// A relative path is taken relative to the process's current directory. A path the
// system cannot make absolute comes back unchanged, so the call made with it fails
// with the system's own status.
std::wstring LongPath(const char16_t* p_strPath);

// p_strDirectory (in the long form) and one or more components below it.
std::wstring JoinPath(const std::wstring& p_strDirectory, const char16_t* p_strName);

}  // namespace Win32
}  // namespace Quillet
