// Directories on Win32. A DirectoryHandle holds the directory open (sharing read,
// write and delete) together with its path in the long form; entries are listed with
// FindFirstFileExW/FindNextFileW on that path (basic information, large fetch) and
// opened by joining their names to it. A directory inside a walk is opened without
// following a reparse point, and one that is a reparse point is refused.
#include "platform/Directories.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/windows/DirectoryPaths.h"
#include "platform/windows/Links.h"
#include "platform/windows/LongPaths.h"
#include "platform/windows/Win32.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace Quillet {

using namespace Win32;

namespace {

// Every open here lets others read, write, rename and delete the entry while this handle holds it
// open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A failed open of a directory: a missing one is "path not found", whichever
// component is missing.
HRESULT DirectoryOpenStatus() {
  // The last error is read first, before any other call can change it; every error but
  // ERROR_FILE_NOT_FOUND goes through LastErrorStatus unchanged.
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : LastErrorStatus();
}

// For Win32 calls that report only success: the status comes from the thread's last error, so it
// must be called straight after the call.
HRESULT StatusOf(BOOL p_bOk) { return p_bOk ? S_OK : LastErrorStatus(); }

}  // namespace

// --- DirectoryHandle -------------------------------------------------------------------

struct DirectoryHandle::Shared {
  // Number of DirectoryHandle copies sharing this record; the one whose Close takes it to zero
  // closes hDirectory and frees the record.
  std::atomic<uint32_t> nReferences;
  HANDLE hDirectory;
  // The directory's path in the long form; entries' names are joined to it to list and open them.
  std::wstring strPath;
};

// A copy shares the record and takes one reference; relaxed order is enough because the source
// still holds its own reference, so the count cannot reach zero meanwhile.
DirectoryHandle::DirectoryHandle(const DirectoryHandle& p_other) : m_pShared(p_other.m_pShared) {
  if (m_pShared != nullptr) m_pShared->nReferences.fetch_add(1, std::memory_order_relaxed);
}

// Opens p_strPath (in the long form) as a directory in place of what p_handle held;
// with p_bFollowLink false a reparse point there is refused instead of followed.
HRESULT DirectoryHandleAccess::Open(DirectoryHandle& p_handle, std::wstring p_strPath, bool p_bFollowLink) {
  // Closed first, so on any failure below p_handle is left closed rather than holding its old
  // directory.
  p_handle.Close();
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the attribute check below can see it.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (p_bFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // ScopedHandle closes the handle on each early return until Release gives it to the shared
  // record.
  ScopedHandle directory(::CreateFileW(p_strPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                       nullptr, OPEN_EXISTING, flags, nullptr));
  if (directory.Get() == INVALID_HANDLE_VALUE) return DirectoryOpenStatus();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(directory.Get(), &info)) return LastErrorStatus();
  // Something that is not a directory, or a reparse point when links are not followed, is refused
  // with ERROR_DIRECTORY.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (!p_bFollowLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0))
    return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  // The record starts with one reference, held by p_handle.
  p_handle.m_pShared = new (std::nothrow) DirectoryHandle::Shared{{1}, directory.Get(), std::move(p_strPath)};
  if (p_handle.m_pShared == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  // Released only once the record owns the handle; when the allocation fails, ScopedHandle still
  // closes it.
  directory.Release();
  return S_OK;
}

// A top-level open follows a link at the path, so a root given as a link is opened at its target.
HRESULT DirectoryHandle::Open(const char16_t* p_strPath) {
  return DirectoryHandleAccess::Open(*this, LongPath(p_strPath), true);
}

HRESULT DirectoryHandle::OpenIn(const DirectoryHandle& p_parent, const char16_t* p_strName) {
  // With a closed parent this handle ends closed too, as after any failed open.
  if (!p_parent.IsOpen()) {
    Close();
    return E_FAIL;
  }
  // A child is opened without following a reparse point, so a link met inside a walk is refused
  // instead of entered.
  return DirectoryHandleAccess::Open(*this, JoinPath(p_parent.m_pShared->strPath, p_strName), false);
}

// The pointer is cleared before the release, so this handle is closed even while other copies keep
// the record; acq_rel lets the last owner see every other copy's use before it closes and deletes.
void DirectoryHandle::Close() {
  Shared* shared = m_pShared;
  m_pShared = nullptr;
  if (shared != nullptr && shared->nReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    ::CloseHandle(shared->hDirectory);
    delete shared;
  }
}

const std::wstring& DirectoryHandleAccess::PathOf(const DirectoryHandle& p_directory) {
  return p_directory.m_pShared->strPath;
}

// A closed handle yields FileHandle::Invalid.
FileHandle DirectoryHandle::GetHandle() const {
  return m_pShared != nullptr ? FileHandleOf(m_pShared->hDirectory) : FileHandle::Invalid;
}

// An empty name asks about the parent through its own handle; any other name is opened without
// following a link, so the serial number is that of the entry's own volume.
HRESULT GetFileSystemIdW(const DirectoryHandle& p_parent, const char16_t* p_strName, uint64_t* p_pId) {
  if (!p_parent.IsOpen()) return E_FAIL;
  BY_HANDLE_FILE_INFORMATION info;
  if (p_strName[0] == 0) {
    if (!::GetFileInformationByHandle(HandleOf(p_parent.GetHandle()), &info)) return LastErrorStatus();
  } else {
    ScopedHandle entry(::CreateFileW(JoinPath(DirectoryHandleAccess::PathOf(p_parent), p_strName).c_str(),
                                     FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (entry.Get() == INVALID_HANDLE_VALUE) return DirectoryOpenStatus();
    if (!::GetFileInformationByHandle(entry.Get(), &info)) return LastErrorStatus();
  }
  *p_pId = info.dwVolumeSerialNumber;
  return S_OK;
}

// --- DirectoryReader -------------------------------------------------------------------

struct DirectoryReader::Buffers {
  // INVALID_HANDLE_VALUE while no search is open; Close puts it back.
  HANDLE hFind = INVALID_HANDLE_VALUE;
  // Open clears this, so a reused reader starts a new search on its first Next.
  bool bStarted = false;
  WIN32_FIND_DATAW data;
};

DirectoryReader::DirectoryReader() = default;

// Buffers outlive Close so a reader opened again reuses them; only the destructor frees them.
DirectoryReader::~DirectoryReader() {
  Close();
  delete m_pBuffers;
}

HRESULT DirectoryReader::Open(const DirectoryHandle& p_directory) {
  // A reader already open, or a closed directory, is refused: Close must come between two opens.
  if (IsOpen() || !p_directory.IsOpen()) return E_FAIL;
  if (m_pBuffers == nullptr) {
    m_pBuffers = new (std::nothrow) Buffers;
    if (m_pBuffers == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  }
  m_pBuffers->bStarted = false;
  // The copy holds its own reference, so the directory stays open while it is listed even if the
  // caller closes its handle.
  m_directory = p_directory;
  return S_OK;
}

HRESULT DirectoryReader::Next(DirectoryEntry* p_pEntry) {
  if (!IsOpen()) return E_FAIL;
  Buffers& b = *m_pBuffers;
  const std::wstring& directory = DirectoryHandleAccess::PathOf(m_directory);
  for (;;) {
    if (!b.bStarted) {
      b.bStarted = true;
      // FindExInfoBasic leaves out the short names, and FIND_FIRST_EX_LARGE_FETCH asks for entries
      // in bigger batches.
      b.hFind = ::FindFirstFileExW(JoinPath(directory, u"*").c_str(), FindExInfoBasic, &b.data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
      if (b.hFind == INVALID_HANDLE_VALUE) {
        // A drive's root lists no "." and "..": an empty one has no entry at all.
        const DWORD error = ::GetLastError();
        // Both errors mean nothing to list and give S_FALSE, the same as the end of the entries.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? S_FALSE : LastErrorStatus();
      }
    } else if (b.hFind == INVALID_HANDLE_VALUE) {
      // A search that could not start is not tried again: each later call reports the end.
      return S_FALSE;
    } else if (!::FindNextFileW(b.hFind, &b.data)) {
      // ERROR_NO_MORE_FILES is the normal end; the search handle stays open until Close.
      return ::GetLastError() == ERROR_NO_MORE_FILES ? S_FALSE : LastErrorStatus();
    }
    // Skipped names loop back for the next entry, so a caller never sees "." or "..".
    if (IsDotOrDotDot(b.data.cFileName)) continue;
    // The find data begins with the 36 bytes of the find record's head.
    static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeLow) + sizeof(DWORD) == sizeof(WIN32_FILE_ATTRIBUTE_DATA));
    std::memcpy(&p_pEntry->data, &b.data, sizeof(WIN32_FILE_ATTRIBUTE_DATA));
    p_pEntry->meta = ENTRY_METADATA{};
    p_pEntry->pName = FromWide(b.data.cFileName);
    // A length in UTF-16 units, not bytes.
    p_pEntry->nNameLength = static_cast<uint32_t>(::wcslen(b.data.cFileName));
    // A link's size is the length of its text, which its content is.
    const uint32_t attributes = b.data.dwFileAttributes;
    std::string text;
    // Only a link that is not a directory is measured; a directory link, or one whose text cannot
    // be read, keeps the size from the find data.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        ReadReparseText(JoinPath(directory, p_pEntry->pName), &text) >= 0) {
      // The text comes from at most 16 KiB of reparse data, so the high word is 0.
      p_pEntry->data.nFileSizeHigh = 0;
      p_pEntry->data.nFileSizeLow = static_cast<uint32_t>(text.size());
    }
    return S_OK;
  }
}

void DirectoryReader::Close() {
  // With no Buffers or no search open, only the directory reference is dropped; hFind is reset so
  // a later Open starts afresh.
  if (m_pBuffers != nullptr && m_pBuffers->hFind != INVALID_HANDLE_VALUE) {
    ::FindClose(m_pBuffers->hFind);
    m_pBuffers->hFind = INVALID_HANDLE_VALUE;
  }
  m_directory.Close();
}

// --- Directory helpers -------------------------------------------------------------------

HRESULT GetCurrentDirectoryW(std::u16string* p_pstrPath) {
  // Asked with no buffer, the system returns the size needed, counting the terminating null.
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  for (;;) {
    if (needed == 0) return LastErrorStatus();
    std::wstring buffer(needed, L'\0');
    DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0) return LastErrorStatus();
    // On success the length leaves out the null and is below the buffer's size; a length not below
    // it is the new size needed, and the loop asks again.
    if (length < needed) {
      p_pstrPath->assign(FromWide(buffer.c_str()), length);
      return S_OK;
    }
    needed = length;  // it grew meanwhile
  }
}

HRESULT CreateDirectoryW(const char16_t* p_strPath) {
  if (::CreateDirectoryW(LongPath(p_strPath).c_str(), nullptr)) return S_OK;
  // An existing entry is reported as ERROR_FILE_EXISTS.
  return ::GetLastError() == ERROR_ALREADY_EXISTS ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : LastErrorStatus();
}

HRESULT RemoveDirectoryW(const char16_t* p_strPath) { return StatusOf(::RemoveDirectoryW(LongPath(p_strPath).c_str())); }

HRESULT DeleteFileW(const char16_t* p_strPath) { return StatusOf(::DeleteFileW(LongPath(p_strPath).c_str())); }

bool IsSymbolicLinkW(const char16_t* p_strPath) {
  const DWORD attributes = ::GetFileAttributesW(LongPath(p_strPath).c_str());
  // Any reparse point counts, not only a symbolic link; a path whose attributes cannot be read
  // gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

HRESULT GetKnownFolderPathW(KnownFolder p_folder, std::u16string* p_pstrPath) {
  const KNOWNFOLDERID* id = nullptr;
  switch (p_folder) {
    case KnownFolder::Profile: id = &FOLDERID_Profile; break;
    case KnownFolder::LocalAppData: id = &FOLDERID_LocalAppData; break;
    case KnownFolder::RoamingAppData: id = &FOLDERID_RoamingAppData; break;
    case KnownFolder::ProgramData: id = &FOLDERID_ProgramData; break;
    case KnownFolder::Documents: id = &FOLDERID_Documents; break;
    case KnownFolder::Desktop: id = &FOLDERID_Desktop; break;
    case KnownFolder::Temp: {
      wchar_t buffer[MAX_PATH + 2];
      // The length excludes the null on success and is the size needed when the buffer is too
      // small; a length over MAX_PATH + 1 is that second case.
      DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
      if (length == 0 || length > MAX_PATH + 1) return LastErrorStatus();
      // Without its trailing backslash, unless it is a drive's root.
      if (length > 3 && buffer[length - 1] == L'\\') --length;
      p_pstrPath->assign(FromWide(buffer), length);
      return S_OK;
    }
    // Any other folder is refused as an invalid parameter.
    default: return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  }
  PWSTR path = nullptr;
  HRESULT status = ::SHGetKnownFolderPath(*id, 0, nullptr, &path);
  if (status >= 0) p_pstrPath->assign(FromWide(path));
  ::CoTaskMemFree(path);
  // The shell's HRESULT is passed on unchanged.
  return status;
}

}  // namespace Quillet
