// File services on Win32: attributes through GetFileAttributesExW (a reparse point
// at the path is followed to its target, as a root's link is), content through
// CreateFileW (sequential scan, sharing read, write and delete) and ReadFile, and a
// reparse point's text through its reparse data.
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/windows/DirectoryPaths.h"
#include "platform/windows/Links.h"
#include "platform/windows/LongPaths.h"
#include "platform/windows/Win32.h"

namespace Quillet {

using namespace Win32;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t kLargestRead = 1u << 30;

// The system's path of an entry: inside an open directory, or a full path.
bool EntryPath(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, std::wstring* p_pstrPath) {
  if (p_pDirectory == nullptr) {
    *p_pstrPath = LongPath(p_strName);
    return true;
  }
  if (!p_pDirectory->IsOpen()) return false;
  *p_pstrPath = JoinPath(DirectoryHandleAccess::PathOf(*p_pDirectory), p_strName);
  return true;
}

}  // namespace

// --- Attributes of a path ------------------------------------------------------------

HRESULT GetFileAttributesExW(const char16_t* p_strPath, WIN32_FILE_ATTRIBUTE_DATA* p_pData, ENTRY_METADATA* p_pMeta) {
  if (p_pMeta != nullptr) *p_pMeta = ENTRY_METADATA{};
  const std::wstring path = LongPath(p_strPath);
  ::WIN32_FILE_ATTRIBUTE_DATA info;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return LastErrorStatus();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ScopedHandle target(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION followed;
    if (target.Get() == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(target.Get(), &followed))
      return LastErrorStatus();
    info.dwFileAttributes = followed.dwFileAttributes;
    info.ftCreationTime = followed.ftCreationTime;
    info.ftLastAccessTime = followed.ftLastAccessTime;
    info.ftLastWriteTime = followed.ftLastWriteTime;
    info.nFileSizeHigh = followed.nFileSizeHigh;
    info.nFileSizeLow = followed.nFileSizeLow;
  }
  static_assert(sizeof(info) == sizeof(*p_pData));
  std::memcpy(p_pData, &info, sizeof(info));
  return S_OK;
}

// --- Content -----------------------------------------------------------------------

HRESULT FileReader::Open(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, bool p_bFollowLink) {
  if (m_hFile != FileHandle::Invalid) return E_FAIL;
  std::wstring path;
  if (!EntryPath(p_pDirectory, p_strName, &path)) return E_FAIL;
  // A directory cannot be opened this way at all (ERROR_ACCESS_DENIED).
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (p_bFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return LastErrorStatus();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.Get(), &info)) return LastErrorStatus();
  // The entry itself is a link, which is not followed here.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(file.Get()) != FILE_TYPE_DISK)
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  m_ullSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  m_hFile = FileHandleOf(file.Release());
  return S_OK;
}

HRESULT FileReader::Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_hFile == FileHandle::Invalid) return E_FAIL;
  DWORD read = 0;
  if (!::ReadFile(HandleOf(m_hFile), p_pBuffer, static_cast<DWORD>(std::min(p_nBytes, kLargestRead)), &read, nullptr))
    return LastErrorStatus();
  *p_pnRead = read;
  return S_OK;
}

// A read at an offset moves a synchronous handle's file pointer: it is put back after.
HRESULT FileReader::ReadAt(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) {
  *p_pnRead = 0;
  if (m_hFile == FileHandle::Invalid) return E_FAIL;
  HANDLE handle = HandleOf(m_hFile);
  LARGE_INTEGER zero{}, current{};
  if (!::SetFilePointerEx(handle, zero, &current, FILE_CURRENT)) return LastErrorStatus();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(p_ullOffset);
  at.OffsetHigh = static_cast<DWORD>(p_ullOffset >> 32);
  DWORD read = 0;
  const BOOL done = ::ReadFile(handle, p_pBuffer, static_cast<DWORD>(std::min(p_nBytes, kLargestRead)), &read, &at);
  const HRESULT status = done || ::GetLastError() == ERROR_HANDLE_EOF ? S_OK : LastErrorStatus();
  if (!::SetFilePointerEx(handle, current, nullptr, FILE_BEGIN) && status == S_OK) return LastErrorStatus();
  *p_pnRead = read;
  return status;
}

void FileReader::Close() {
  if (m_hFile != FileHandle::Invalid) ::CloseHandle(HandleOf(m_hFile));
  m_hFile = FileHandle::Invalid;
  m_ullSize = 0;
}

HRESULT ReadLink(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, void* p_pBuffer, size_t p_nSize,
                 size_t* p_pnLength) {
  *p_pnLength = 0;
  std::wstring path;
  if (!EntryPath(p_pDirectory, p_strName, &path)) return E_FAIL;
  std::string text;
  HRESULT status = ReadReparseText(path, &text);
  if (status < 0) return status;
  *p_pnLength = std::min(p_nSize, text.size());
  std::memcpy(p_pBuffer, text.data(), *p_pnLength);
  return S_OK;
}

}  // namespace Quillet
