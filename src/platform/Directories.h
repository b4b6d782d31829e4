// Directory services of the foundation's file-system helpers: the current directory,
// creating and removing one directory, deleting a file, telling a symbolic link, and
// the known folders. Paths are UTF-8 bytes; failures come back as HRESULTs built from
// the errno table.
//
// Known folders stand in for the Windows ones: Profile = $HOME; LocalAppData and
// RoamingAppData = $XDG_DATA_HOME (when absolute) or $HOME/.local/share; ProgramData =
// /usr/share; Documents = $HOME/Documents; Desktop = $HOME/Desktop; Temp = $TMPDIR
// (when absolute) or /tmp.
#pragma once

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

namespace Quillet {

// The longest path a single system call takes, terminator included.
constexpr size_t kMaxPathBytes = 4096;

HRESULT GetCurrentDirectoryA(std::string* p_pstrPath);

// Creates one directory (its parent must exist); an existing entry gives
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS).
HRESULT CreateDirectoryA(const char* p_strPath);
// Removes one empty directory.
HRESULT RemoveDirectoryA(const char* p_strPath);
// Removes a name that is not a directory (a link is removed, never followed).
HRESULT DeleteFileA(const char* p_strPath);
// True when the path itself (not followed) is a symbolic link.
bool IsSymbolicLinkA(const char* p_strPath);

enum class KnownFolder { Profile, LocalAppData, RoamingAppData, ProgramData, Documents, Desktop, Temp };

// The folder's path without a trailing separator (the root stays "/"). A folder the
// environment does not name gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); an unknown
// identifier HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER).
HRESULT GetKnownFolderPathA(KnownFolder p_folder, std::string* p_pstrPath);

}  // namespace Quillet
