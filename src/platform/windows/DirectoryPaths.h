// What the Win32 files need of a DirectoryHandle: it keeps the directory's path in the
// long form beside the open handle, and entries are listed and opened through that
// path.
#pragma once

#include <string>

#include "platform/Directories.h"

namespace Quillet {

struct DirectoryHandleAccess {
  static HRESULT Open(DirectoryHandle& p_handle, std::wstring p_strPath, bool p_bFollowLink);
  // The handle must be open.
  static const std::wstring& PathOf(const DirectoryHandle& p_directory);
};

}  // namespace Quillet
