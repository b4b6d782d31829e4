// File-system helpers of the Path namespace: the current directory, a path below a
// known folder, creating a directory with its missing parents, and deleting a
// directory tree. They work on the system's own paths (the native separator); W forms
// take and give UTF-16, A forms UTF-8 bytes. Results as the functions state; nothing throws
// except a failed allocation.
#pragma once

#include <cstdint>

#include "foundation/OString.h"
#include "platform/Directories.h"
#include "platform/PlatformConfig.h"
#include "platform/WinTypes.h"

namespace Quillet {
namespace Path {

// The current directory; the empty string when the system cannot tell it.
OString<char16_t> _PathGetCurrentDirectoryW();
OString<char> _PathGetCurrentDirectoryA();
// Buffer form: 1 when the directory and its terminator fit into p_nSize slots, else 0
// and nothing written (also when the system cannot tell the directory).
int PathGetCurrentDirectoryW(char16_t* p_pBuffer, uint32_t p_nSize);
int PathGetCurrentDirectoryA(char* p_pBuffer, uint32_t p_nSize);
// String form: the block grows to exactly the needed size when too small. 1, or 0
// with the string unchanged when the system cannot tell the directory.
int PathGetCurrentDirectoryW(OString<char16_t>& p_str);
int PathGetCurrentDirectoryA(OString<char>& p_str);

// Folder path, "/", sub path (an empty or null sub path leaves the trailing "/").
// Buffer form: S_OK; the folder's failure status unchanged; or 0x800700EA with the
// buffer unchanged when the result and its terminator need more than p_nSize slots.
HRESULT PathGetKnownFolderW(char16_t* p_pBuffer, uint32_t p_nSize, KnownFolder p_folder,
                            const char16_t* p_strSubPath);
HRESULT PathGetKnownFolderA(char* p_pBuffer, uint32_t p_nSize, KnownFolder p_folder, const char* p_strSubPath);
// String form: grows the block to exactly the needed size when too small; S_OK or
// the folder's failure status (string unchanged).
HRESULT PathGetKnownFolderW(OString<char16_t>& p_str, KnownFolder p_folder, const char16_t* p_strSubPath);
HRESULT PathGetKnownFolderA(OString<char>& p_str, KnownFolder p_folder, const char* p_strSubPath);

// Makes sure a directory exists: the path itself (flag 0, one trailing "/" ignored)
// or, with a non-zero flag, the directory of the file the path names. Missing
// components are created in order. 1 when the directory (or any entry of that name)
// exists afterwards; 0 when a creation failed, the path is empty, or a flag-1 path has
// no separator.
int PathCreateDirectoryW(const char16_t* p_strPath, int p_nFlag);
int PathCreateDirectoryA(const char* p_strPath, int p_nFlag);

// Deletes a directory with everything in it. 1 when the whole tree is gone. 0 when
// the path is empty, missing, not a directory or a symbolic link, or when anything
// inside cannot be deleted; entries deleted until then stay deleted. A directory
// inside that carries any attribute besides 0x10 (hidden, read-only, ...) is not
// descended into, so such a tree is never deleted completely. The working path is
// limited to kMaxPathBytes; an entry whose path would not fit stops the deletion
// with 0. The walk is iterative and keeps one directory open at a time.
int PathDeleteDirectoryW(const char16_t* p_strPath);
int PathDeleteDirectoryA(const char* p_strPath);

}  // namespace Path
}  // namespace Quillet
