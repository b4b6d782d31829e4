/*
 * Implements the enumerator for UTF-16 and UTF-8 names. Open stores the search path with one
 * trailing separator, binds a DirectoryReader or a recorded DirectoryListing, and fetches the
 * first entry. Each GetNextElement filters and copies that held entry, then fetches the next one,
 * leaving its status in m_lStatus for the following call.
 */
#include "foundation/ODirectoryParser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/Memory.h"
#include "foundation/OStringFunctions.h"
#include "platform/PlatformConfig.h"
#include "platform/Utf.h"

namespace Quillet {

namespace {

constexpr uint32_t kMaxNameUnits = FIND_DATA_NAME_CAPACITY - 1;

// The reader is opened by a UTF-16 path, so a narrow path is taken as UTF-8 and converted.
std::u16string WidePath(const char16_t* p_strPath) { return std::u16string(p_strPath); }
std::u16string WidePath(const char* p_strPath) { return Utf8ToUtf16(std::string(p_strPath)); }

}  // namespace

template <typename T>
ODirectoryParserT<T>::~ODirectoryParserT() {
  Close();
}

template <typename T>
HRESULT ODirectoryParserT<T>::Create(const T* p_strPath, uint32_t p_ulFlags) {
  return Open(nullptr, nullptr, p_strPath, p_ulFlags);
}

template <typename T>
HRESULT ODirectoryParserT<T>::Create(const DirectoryHandle& p_directory, const T* p_strPath, uint32_t p_ulFlags) {
  return Open(&p_directory, nullptr, p_strPath, p_ulFlags);
}

template <typename T>
HRESULT ODirectoryParserT<T>::Create(const DirectoryListing& p_listing, const T* p_strPath, uint32_t p_ulFlags) {
  return Open(nullptr, &p_listing, p_strPath, p_ulFlags);
}

template <typename T>
HRESULT ODirectoryParserT<T>::Open(const DirectoryHandle* p_pDirectory, const DirectoryListing* p_pListing,
                                   const T* p_strPath, uint32_t p_ulFlags) {
  // Opening twice without Close is refused, and flags 0 would admit no entry at all.
  if (m_hFind.IsOpen() || m_pListing != nullptr || p_ulFlags == 0) return E_FAIL;
  uint32_t n = OStringFunctions::Length(p_strPath);
  if (n == 0) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  // The two extra units leave room for a separator that may be appended and for the terminator.
  T* searchPath = static_cast<T*>(CheckedMalloc((static_cast<size_t>(n) + 2) * sizeof(T)));
  HRESULT status = S_OK;
  if (p_pListing != nullptr) {
    m_pListing = p_pListing;
    m_nListingPosition = 0;
  } else {
    status = p_pDirectory != nullptr ? m_hFind.Open(*p_pDirectory) : m_hFind.Open(WidePath(p_strPath).c_str());
  }
  if (status < 0) {
    std::free(searchPath);
    return status;
  }
  std::memcpy(searchPath, p_strPath, static_cast<size_t>(n) * sizeof(T));
  if (searchPath[n - 1] != static_cast<T>(kPathSeparator)) searchPath[n++] = static_cast<T>(kPathSeparator);
  searchPath[n] = 0;
  m_pszSearchPath = searchPath;
  m_nSearchPathLength = n;
  m_ulFlags = p_ulFlags;
  // Primes the look-ahead. S_FALSE here (no entry) still lets Open succeed, while an error closes
  // what was set up.
  m_lStatus = Fetch();
  if (m_lStatus < 0) {
    status = m_lStatus;
    Close();
    return status;
  }
  return S_OK;
}

template <typename T>
HRESULT ODirectoryParserT<T>::Fetch() {
  HRESULT status =
      m_pListing != nullptr ? m_pListing->Next(&m_nListingPosition, &m_FindData) : m_hFind.Next(&m_FindData);
  // Any other success code becomes E_FAIL, so callers see only S_OK, S_FALSE or a negative status.
  if (status == S_OK || status == S_FALSE) return status;
  return status < 0 ? status : E_FAIL;
}

template <typename T>
HRESULT ODirectoryParserT<T>::GetNextElement(Record* p_pData) {
  for (;;) {
    // m_lStatus holds the outcome of the previous fetch, so the end or an error is reported one
    // call late and keeps being returned.
    if (m_lStatus != S_OK) return m_lStatus;
    if (!ODirectoryParserAdmits(m_FindData.data.dwFileAttributes, m_ulFlags)) {
      m_lStatus = Fetch();
      continue;
    }
    uint32_t prefix = (m_ulFlags & ODP_FULLPATH) != 0 ? m_nSearchPathLength : 0;
    size_t nameLength = m_FindData.nNameLength;
    // For narrow names the UTF-8 byte count is measured first (null output), so the limit is
    // checked before anything is written.
    if constexpr (!std::is_same_v<T, char16_t>) nameLength = Utf16ToUtf8(m_FindData.pName, nameLength, nullptr);
    // The whole search path counts even when leading units are omitted. The error is stored, so
    // every later call returns it too.
    if (prefix + nameLength > kMaxNameUnits) {
      m_lStatus = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
      return m_lStatus;
    }
    std::memcpy(p_pData, &m_FindData.data, sizeof(WIN32_FILE_ATTRIBUTE_DATA));
    p_pData->dwReserved0 = 0;
    p_pData->dwReserved1 = 0;
    p_pData->meta = m_FindData.meta;
    T* name = p_pData->cFileName;
    // Example: search path "C:\dir\" (7 units) with 3 omitted copies "dir\" (4 units) before the
    // name.
    const uint32_t omitted = prefix != 0 ? m_nOmitted : 0;
    const uint32_t written = prefix - omitted;
    if (written != 0) std::memcpy(name, m_pszSearchPath + omitted, static_cast<size_t>(written) * sizeof(T));
    if constexpr (std::is_same_v<T, char16_t>) {
      std::memcpy(name + written, m_FindData.pName, nameLength * sizeof(char16_t));
    } else {
      Utf16ToUtf8(m_FindData.pName, m_FindData.nNameLength, name + written);
    }
    name[written + nameLength] = 0;
    m_nNameLength = written + static_cast<uint32_t>(nameLength);
    // Advances only after the record is complete, so a failure here is returned by the next call.
    m_lStatus = Fetch();
    return S_OK;
  }
}

template <typename T>
void ODirectoryParserT<T>::Close() {
  m_ulFlags = 0;
  std::free(m_pszSearchPath);
  m_pszSearchPath = nullptr;
  m_nSearchPathLength = 0;
  m_nOmitted = 0;
  m_nNameLength = 0;
  m_hFind.Close();
  m_pListing = nullptr;
  m_nListingPosition = 0;
  m_lStatus = E_FAIL;
}

template class ODirectoryParserT<char16_t>;
template class ODirectoryParserT<char>;

}  // namespace Quillet
