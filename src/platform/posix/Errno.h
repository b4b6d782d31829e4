// The one errno -> Win32 error code table; every failing system call of the POSIX
// platform goes through it.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

enum class ErrnoContext {
  Default,
  OpenDirectory,  // ENOENT while opening a directory for enumeration: path not found
};

uint32_t Win32FromErrno(int p_nErrno, ErrnoContext p_context = ErrnoContext::Default);

inline HRESULT HResultFromErrno(int p_nErrno, ErrnoContext p_context = ErrnoContext::Default) {
  return HRESULT_FROM_WIN32(Win32FromErrno(p_nErrno, p_context));
}

}  // namespace Quillet
