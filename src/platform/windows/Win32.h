// The Windows headers for the Win32 implementation of the platform layer, and what
// its files share: the casts between the engine's char16_t and Windows' 16-bit
// wchar_t, and the status of the call that just failed. windows.h defines the names
// that platform/WinTypes.h declares (ERROR_*, FILE_ATTRIBUTE_*, S_OK,
// HRESULT_FROM_WIN32) as macros of the same values; WinTypes.h is therefore included
// first, and every file includes this header after the platform headers it needs.
#pragma once

#include "platform/FileHandle.h"
#include "platform/WinTypes.h"

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is one UTF-16 unit");

namespace Quillet {
namespace Win32 {

inline const wchar_t* AsWide(const char16_t* p_str) { return reinterpret_cast<const wchar_t*>(p_str); }
inline const char16_t* FromWide(const wchar_t* p_str) { return reinterpret_cast<const char16_t*>(p_str); }

inline HANDLE HandleOf(FileHandle p_h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(p_h)); }
inline FileHandle FileHandleOf(HANDLE p_h) { return static_cast<FileHandle>(reinterpret_cast<intptr_t>(p_h)); }
static_assert(static_cast<intptr_t>(FileHandle::Invalid) == -1, "INVALID_HANDLE_VALUE is -1");

// HRESULT_FROM_WIN32 of GetLastError(); E_FAIL should the system report no code.
inline HRESULT LastErrorStatus() {
  const DWORD error = ::GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// Closes a handle when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE p_h) : m_h(p_h) {}
  ~ScopedHandle() {
    if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE Get() const { return m_h; }
  HANDLE Release() {
    HANDLE h = m_h;
    m_h = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE m_h;
};

inline bool IsDotOrDotDot(const wchar_t* p_strName) {
  return p_strName[0] == L'.' && (p_strName[1] == 0 || (p_strName[1] == L'.' && p_strName[2] == 0));
}

}  // namespace Win32
}  // namespace Quillet
