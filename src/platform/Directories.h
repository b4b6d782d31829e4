// Directory services: open directories shared by reference count, reading a
// directory's entries with their find-record attributes, and the directory helpers
// of the foundation (current directory, create, remove, delete a file, known
// folders). Paths and names are UTF-16; statuses are HRESULTs.
//
// How a walk uses them, also from worker threads: the walk opens each level as a
// DirectoryHandle (the root with Open, a subdirectory with OpenIn on its parent's
// handle), lists it with a DirectoryReader and keeps the handle while it works in the
// level. Whoever needs an entry of the level (the calculator, a worker) takes a copy
// of the handle and opens the entry relative to it (FileReader::Open, ReadLink). A copy
// may be taken, used and dropped on any thread while others use theirs; the directory
// is closed when the last copy is dropped, so the walk may drop its own before the
// workers are done. A single DirectoryHandle object is not shared between threads
// without synchronisation, and a DirectoryReader belongs to one thread.
//
// Known folders stand in for the Windows ones: Profile = $HOME; LocalAppData and
// RoamingAppData = $XDG_DATA_HOME (when absolute) or $HOME/.local/share; ProgramData =
// /usr/share; Documents = $HOME/Documents; Desktop = $HOME/Desktop; Temp = $TMPDIR
// (when absolute) or /tmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileHandle.h"
#include "platform/WinTypes.h"

namespace Quillet {

class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle() { Close(); }
  DirectoryHandle(const DirectoryHandle& p_other);
  DirectoryHandle(DirectoryHandle&& p_other) noexcept : m_pShared(p_other.m_pShared) { p_other.m_pShared = nullptr; }
  DirectoryHandle& operator=(DirectoryHandle p_other) noexcept {
    Shared* shared = m_pShared;
    m_pShared = p_other.m_pShared;
    p_other.m_pShared = shared;
    return *this;
  }

  // Opens the directory at p_strPath, following a link (a walk's root), in place of
  // what this handle held; after a failure it holds nothing. A missing directory is
  // ERROR_PATH_NOT_FOUND.
  HRESULT Open(const char16_t* p_strPath);
  // Opens the directory p_strName (one or more components) inside p_parent, likewise.
  // The last component is not followed: a link there is refused with ERROR_DIRECTORY.
  HRESULT OpenIn(const DirectoryHandle& p_parent, const char16_t* p_strName);
  // Drops this reference; the directory closes with the last one.
  void Close();
  bool IsOpen() const { return m_pShared != nullptr; }
  FileHandle GetHandle() const;

 private:
  struct Shared;
  // What a platform's implementation files need of an open directory beyond its handle.
  friend struct DirectoryHandleAccess;
  // Takes p_hDirectory in place of what the handle held; Invalid: the open failed and
  // its status comes from the system's last error.
  HRESULT Adopt(FileHandle p_hDirectory);
  Shared* m_pShared = nullptr;
};

// One entry as a directory read delivers it: the 36-byte attribute head, what the
// system gave beyond it, and the name, which stays valid until the next call on the
// reader.
struct DirectoryEntry {
  WIN32_FILE_ATTRIBUTE_DATA data;
  ENTRY_METADATA meta;
  const char16_t* pName;
  uint32_t nNameLength;
};

// Reads the entries of an open directory. Entries are not followed: a link is
// reported as a link.
class DirectoryReader {
 public:
  DirectoryReader();
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Starts reading p_directory from its first entry (the reader keeps a reference).
  HRESULT Open(const DirectoryHandle& p_directory);
  // Opens the directory at p_strPath (following a link) and starts reading it.
  HRESULT Open(const char16_t* p_strPath);
  // S_OK with the next entry, S_FALSE at the end, or an error status. "." and ".."
  // are never delivered; an entry that vanished since the directory listed it is
  // skipped.
  HRESULT Next(DirectoryEntry* p_pEntry);
  // Stops reading; the buffers are kept for the next Open.
  void Close();
  bool IsOpen() const { return m_directory.IsOpen(); }

 private:
  struct Buffers;
  DirectoryHandle m_directory;
  Buffers* m_pBuffers = nullptr;
};

// Which file system the directory p_strName inside p_parent lies on (p_strName empty:
// p_parent itself), as a number that is equal for two directories on the same one: on
// Linux the device, on Windows the volume's serial number. A link there is not
// followed. For a walk that keeps to the file system of its root.
HRESULT GetFileSystemIdW(const DirectoryHandle& p_parent, const char16_t* p_strName, uint64_t* p_pId);

// The current directory of the process.
HRESULT GetCurrentDirectoryW(std::u16string* p_pstrPath);
// Creates one directory (its parent must exist); an existing entry gives
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS).
HRESULT CreateDirectoryW(const char16_t* p_strPath);
// Removes one empty directory.
HRESULT RemoveDirectoryW(const char16_t* p_strPath);
// Removes a name that is not a directory (a link is removed, never followed).
HRESULT DeleteFileW(const char16_t* p_strPath);
// True when the path itself (not followed) is a symbolic link.
bool IsSymbolicLinkW(const char16_t* p_strPath);

enum class KnownFolder { Profile, LocalAppData, RoamingAppData, ProgramData, Documents, Desktop, Temp };

// The folder's path without a trailing separator (the root stays "/"). A folder the
// environment does not name gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); an unknown
// identifier HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER).
HRESULT GetKnownFolderPathW(KnownFolder p_folder, std::u16string* p_pstrPath);

}  // namespace Quillet
