#include "foundation/FileSystemHelpers.h"

#include <string>

#include "foundation/Path.h"
#include "platform/Directories.h"
#include "platform/Files.h"
#include "platform/PlatformConfig.h"
#include "platform/Utf.h"

namespace Quillet {
namespace Path {
namespace {

// Texts of the form's character type to UTF-16 for the platform, and back.
std::u16string ToWide(const char16_t* p_str) { return std::u16string(p_str); }
std::u16string ToWide(const char* p_str) { return Utf8ToUtf16(std::string(p_str)); }
template <typename T>
std::basic_string<T> FromWide(const std::u16string& p_str);
template <>
std::u16string FromWide<char16_t>(const std::u16string& p_str) {
  return p_str;
}
template <>
std::string FromWide<char>(const std::u16string& p_str) {
  return Utf16ToUtf8(p_str.c_str(), p_str.size());
}

// The length of a path in the system's own form, which its limit counts.
size_t SystemLength(const char16_t* p_str, size_t p_nLength) {
  return kSystemPathsAreUtf8 ? Utf16ToUtf8(p_str, p_nLength, nullptr) : p_nLength;
}

template <typename T>
uint32_t Length(const T* p_str) {
  return p_str == nullptr ? 0 : OStringFunctions::Length(p_str);
}

template <typename T>
bool CurrentDirectory(std::basic_string<T>* p_pstr) {
  std::u16string path;
  if (GetCurrentDirectoryW(&path) < 0) return false;
  *p_pstr = FromWide<T>(path);
  return true;
}

template <typename T>
int CurrentDirectoryToBuffer(T* p_pBuffer, uint32_t p_nSize) {
  std::basic_string<T> path;
  if (!CurrentDirectory(&path) || path.size() + 1 > p_nSize) return 0;
  OStringFunctions::Copy(p_pBuffer, path.c_str(), static_cast<uint32_t>(path.size()) + 1);
  return 1;
}

template <typename T>
int CurrentDirectoryToString(OString<T>& p_str) {
  std::basic_string<T> path;
  if (!CurrentDirectory(&path)) return 0;
  uint32_t n = static_cast<uint32_t>(path.size());
  T* s = p_str.GetBuffer(n + 1);
  OStringFunctions::Copy(s, path.c_str(), n);
  p_str.ReleaseBuffer(n);
  return 1;
}

// Writes folder, separator, sub path and the terminator into p_pDest, which has room.
template <typename T>
uint32_t WriteBelowFolder(T* p_pDest, const std::basic_string<T>& p_strFolder, const T* p_strSubPath) {
  uint32_t n = OStringFunctions::Copy(p_pDest, p_strFolder.c_str(), static_cast<uint32_t>(p_strFolder.size()));
  p_pDest[n++] = static_cast<T>(kPathSeparator);
  n += OStringFunctions::Copy(p_pDest + n, p_strSubPath, Length(p_strSubPath));
  p_pDest[n] = 0;
  return n;
}

template <typename T>
HRESULT FolderPath(Quillet::KnownFolder p_folder, std::basic_string<T>* p_pstr) {
  std::u16string path;
  HRESULT hr = GetKnownFolderPathW(p_folder, &path);
  if (hr >= 0) *p_pstr = FromWide<T>(path);
  return hr;
}

template <typename T>
HRESULT KnownFolderToBuffer(T* p_pBuffer, uint32_t p_nSize, Quillet::KnownFolder p_folder, const T* p_strSubPath) {
  std::basic_string<T> folder;
  HRESULT hr = FolderPath(p_folder, &folder);
  if (hr < 0) return hr;
  if (folder.size() + 1 + Length(p_strSubPath) + 1 > p_nSize) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  WriteBelowFolder(p_pBuffer, folder, p_strSubPath);
  return S_OK;
}

template <typename T>
HRESULT KnownFolderToString(OString<T>& p_str, Quillet::KnownFolder p_folder, const T* p_strSubPath) {
  std::basic_string<T> folder;
  HRESULT hr = FolderPath(p_folder, &folder);
  if (hr < 0) return hr;
  // The sub path may lie in the string's own block.
  std::basic_string<T> subPath(p_strSubPath, Length(p_strSubPath));
  T* s = p_str.GetBuffer(static_cast<uint32_t>(folder.size() + subPath.size()) + 2);
  p_str.ReleaseBuffer(WriteBelowFolder(s, folder, subPath.c_str()));
  return S_OK;
}

// Where the search for missing components starts: after the root, which is never
// created. A Windows path's root is its long-path prefix ("\\?\"), the backslashes
// after it and its first component (the drive, or the server of a share).
size_t ComponentsStart(const std::u16string& p_strPath) {
  if constexpr (kNativePathStyle != PathStyle::Windows) return 0;
  size_t at = p_strPath.rfind(u"\\\\?\\", 0) == 0 ? 4 : 0;
  at = p_strPath.find_first_not_of(u'\\', at);
  return at == std::u16string::npos ? at : p_strPath.find(u'\\', at);
}

int CreateDirectoryPath(std::u16string p_strPath, int p_nFlag) {
  constexpr char16_t kSep = kPathSeparator;
  if (p_strPath.empty()) return 0;
  if (p_nFlag != 0) {
    size_t slash = p_strPath.find_last_of(kSep);
    if (slash == std::u16string::npos) return 0;
    p_strPath.resize(slash == 0 ? 1 : slash);
  } else if (p_strPath.size() > 1 && p_strPath.back() == kSep) {
    p_strPath.pop_back();
  }
  if (GetFileAttributesW(p_strPath.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;

  // Test each component from the front until one is missing; create that one and
  // every later one.
  p_strPath.push_back(kSep);
  bool missing = false;
  const size_t start = ComponentsStart(p_strPath);
  if (start == std::u16string::npos) return 1;
  for (size_t end = p_strPath.find_first_not_of(kSep, start); end != std::u16string::npos && end < p_strPath.size();) {
    end = p_strPath.find(kSep, end);
    std::u16string prefix = p_strPath.substr(0, end);
    if (!missing && GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES) missing = true;
    if (missing) {
      HRESULT hr = CreateDirectoryW(prefix.c_str());
      // A component such as "." or one made meanwhile by someone else already exists.
      if (hr < 0 && !(hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && PathIsDirectoryW(prefix.c_str()) != 0))
        return 0;
    }
    end = p_strPath.find_first_not_of(kSep, end);
  }
  return 1;
}

// Deletes the tree below p_strPath without recursion: it descends into the first
// subdirectory it meets, and after removing an emptied directory lists its parent
// again from the start. Every entry it cannot delete ends the walk, so a listing never
// repeats without progress.
int DeleteTree(const std::u16string& p_strPath) {
  constexpr char16_t kSep = kPathSeparator;
  if (p_strPath.empty()) return 0;
  // A trailing separator would make the link test look at the link's target.
  std::u16string named = p_strPath;
  while (named.size() > 1 && named.back() == kSep) named.pop_back();
  if (IsSymbolicLinkW(named.c_str())) return 0;
  uint32_t attributes = GetFileAttributesW(p_strPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return 0;

  std::u16string path = p_strPath;
  if (path.back() != kSep) path.push_back(kSep);
  size_t systemLength = SystemLength(path.data(), path.size());
  if (systemLength + 1 > kMaxPathBytes) return 0;
  const size_t top = path.size();
  DirectoryReader reader;
  for (;;) {
    if (reader.Open(path.c_str()) < 0) return 0;
    bool descend = false;
    DirectoryEntry entry;
    HRESULT hr;
    while ((hr = reader.Next(&entry)) == S_OK) {
      const size_t base = path.size();
      const bool directory = entry.data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY;
      const size_t nameLength = SystemLength(entry.pName, entry.nNameLength);
      if (systemLength + nameLength + (directory ? 2 : 1) > kMaxPathBytes) return 0;
      path.append(entry.pName, entry.nNameLength);
      if (directory) {
        systemLength += nameLength;
        descend = true;
        break;
      }
      if (DeleteFileW(path.c_str()) < 0) return 0;
      path.resize(base);
    }
    reader.Close();
    if (hr < 0) return 0;
    if (descend) {
      // Opening follows links: make sure the entry did not turn into one meanwhile.
      if (IsSymbolicLinkW(path.c_str())) return 0;
      path.push_back(kSep);
      ++systemLength;
      continue;
    }
    if (RemoveDirectoryW(path.c_str()) < 0) return 0;
    if (path.size() == top) return 1;
    path.pop_back();
    path.resize(path.find_last_of(kSep) + 1);
    systemLength = SystemLength(path.data(), path.size());
  }
}

}  // namespace

OString<char16_t> _PathGetCurrentDirectoryW() {
  std::u16string path;
  return CurrentDirectory(&path) ? OString<char16_t>(path.c_str()) : OString<char16_t>();
}
OString<char> _PathGetCurrentDirectoryA() {
  std::string path;
  return CurrentDirectory(&path) ? OString<char>(path.c_str()) : OString<char>();
}
int PathGetCurrentDirectoryW(char16_t* p_pBuffer, uint32_t p_nSize) {
  return CurrentDirectoryToBuffer(p_pBuffer, p_nSize);
}
int PathGetCurrentDirectoryA(char* p_pBuffer, uint32_t p_nSize) { return CurrentDirectoryToBuffer(p_pBuffer, p_nSize); }
int PathGetCurrentDirectoryW(OString<char16_t>& p_str) { return CurrentDirectoryToString(p_str); }
int PathGetCurrentDirectoryA(OString<char>& p_str) { return CurrentDirectoryToString(p_str); }

HRESULT PathGetKnownFolderW(char16_t* p_pBuffer, uint32_t p_nSize, Quillet::KnownFolder p_folder,
                            const char16_t* p_strSubPath) {
  return KnownFolderToBuffer(p_pBuffer, p_nSize, p_folder, p_strSubPath);
}
HRESULT PathGetKnownFolderA(char* p_pBuffer, uint32_t p_nSize, Quillet::KnownFolder p_folder, const char* p_strSubPath) {
  return KnownFolderToBuffer(p_pBuffer, p_nSize, p_folder, p_strSubPath);
}
HRESULT PathGetKnownFolderW(OString<char16_t>& p_str, Quillet::KnownFolder p_folder, const char16_t* p_strSubPath) {
  return KnownFolderToString(p_str, p_folder, p_strSubPath);
}
HRESULT PathGetKnownFolderA(OString<char>& p_str, Quillet::KnownFolder p_folder, const char* p_strSubPath) {
  return KnownFolderToString(p_str, p_folder, p_strSubPath);
}

int PathCreateDirectoryW(const char16_t* p_strPath, int p_nFlag) {
  return CreateDirectoryPath(ToWide(p_strPath), p_nFlag);
}
int PathCreateDirectoryA(const char* p_strPath, int p_nFlag) { return CreateDirectoryPath(ToWide(p_strPath), p_nFlag); }

int PathDeleteDirectoryW(const char16_t* p_strPath) { return DeleteTree(ToWide(p_strPath)); }
int PathDeleteDirectoryA(const char* p_strPath) { return DeleteTree(ToWide(p_strPath)); }

}  // namespace Path
}  // namespace Quillet
