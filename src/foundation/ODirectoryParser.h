// One-directory enumerator with filter flags. Create opens the directory, and each
// GetNextElement writes the next admitted entry straight into the caller's find record.
// The enumerator works on a look-ahead: the entry fetched last is examined by the next
// call, so the end of the directory, or an error met while advancing, is reported by
// the call after the one that delivered the last entry. Statuses: 0 an entry was
// written, 1 no further entries, negative an error (HRESULT). "." and ".." are never
// delivered. ODirectoryParserW names are UTF-16 as the platform delivers them,
// ODirectoryParserA names their UTF-8 bytes. An enumerator may also replay a
// DirectoryListing recorded earlier, with the same outcome as reading the directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/DirectoryListing.h"
#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

constexpr uint32_t ODP_FILES = 0x001;
constexpr uint32_t ODP_DIRECTORIES = 0x002;
constexpr uint32_t ODP_FULLPATH = 0x004;
constexpr uint32_t ODP_HIDDEN = 0x100;
constexpr uint32_t ODP_SYSTEM = 0x200;

// Whether an enumerator with p_ulFlags delivers an entry with p_ulAttributes.
inline bool ODirectoryParserAdmits(uint32_t p_ulAttributes, uint32_t p_ulFlags) {
  if ((p_ulAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 && (p_ulFlags & ODP_HIDDEN) == 0) return false;
  if ((p_ulAttributes & FILE_ATTRIBUTE_SYSTEM) != 0 && (p_ulFlags & ODP_SYSTEM) == 0) return false;
  if ((p_ulAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return (p_ulFlags & ODP_DIRECTORIES) != 0;
  return (p_ulFlags & ODP_FILES) != 0;
}

// The narrow find record: the same head and metadata, then the NUL-terminated byte name.
struct _WIN32_FIND_DATA_EXA {
  WIN32_FILE_ATTRIBUTE_DATA head;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  ENTRY_METADATA meta;
  uint8_t abSecurity[kSecurityDigestBytes];
  char cFileName[FIND_DATA_NAME_CAPACITY];
};
static_assert(offsetof(_WIN32_FIND_DATA_EXA, cFileName) == offsetof(_WIN32_FIND_DATA_EXW, cFileName));

template <typename T>
struct ODirectoryParserRecord;
template <>
struct ODirectoryParserRecord<char16_t> {
  using Type = _WIN32_FIND_DATA_EXW;
};
template <>
struct ODirectoryParserRecord<char> {
  using Type = _WIN32_FIND_DATA_EXA;
};

template <typename T>
class ODirectoryParserT {
 public:
  using Record = typename ODirectoryParserRecord<T>::Type;

  ODirectoryParserT() = default;
  virtual ~ODirectoryParserT();
  ODirectoryParserT(const ODirectoryParserT&) = delete;
  ODirectoryParserT& operator=(const ODirectoryParserT&) = delete;

  // Opens p_strPath (following a link) with the filter flags. E_FAIL when already
  // open or the flags are 0; an error status (the enumerator stays closed) when the
  // directory cannot be opened or its first entry cannot be read.
  HRESULT Create(const T* p_strPath, uint32_t p_ulFlags);
  // The same over a directory the caller has opened and not read yet (a walk opens
  // each level relative to its parent); p_strPath is its path, for the names.
  HRESULT Create(const DirectoryHandle& p_directory, const T* p_strPath, uint32_t p_ulFlags);
  // The same over the recorded entries of a directory (p_strPath as above): entries,
  // names and statuses come out as they would from the directory when it was
  // recorded. The listing must stay unchanged until Close.
  HRESULT Create(const DirectoryListing& p_listing, const T* p_strPath, uint32_t p_ulFlags);
  // Writes the next admitted entry into p_pData. A name that would not fit the record
  // (more than 32,767 units before the terminator) ends the enumeration with
  // ERROR_FILENAME_EXCED_RANGE, and the record is not written.
  HRESULT GetNextElement(Record* p_pData);
  void Close();

  // With ODP_FULLPATH, the names written from now on leave out the first p_nUnits
  // units of the search path (a base the caller knows already); the length limit
  // still counts the whole path. Close ends it.
  void OmitLeading(uint32_t p_nUnits) { m_nOmitted = p_nUnits < m_nSearchPathLength ? p_nUnits : m_nSearchPathLength; }
  // The units of the name the last successful GetNextElement wrote.
  uint32_t GetNameLength() const { return m_nNameLength; }

  // The directory path with one trailing separator while open, else null.
  const T* GetSearchPath() const { return m_pszSearchPath; }

 private:
  HRESULT Open(const DirectoryHandle* p_pDirectory, const DirectoryListing* p_pListing, const T* p_strPath,
               uint32_t p_ulFlags);
  HRESULT Fetch();

  uint32_t m_ulFlags = 0;
  T* m_pszSearchPath = nullptr;
  uint32_t m_nSearchPathLength = 0;
  uint32_t m_nOmitted = 0;
  uint32_t m_nNameLength = 0;
  DirectoryEntry m_FindData{};
  DirectoryReader m_hFind;
  const DirectoryListing* m_pListing = nullptr;  // replayed in place of m_hFind
  size_t m_nListingPosition = 0;
  HRESULT m_lStatus = E_FAIL;
};

extern template class ODirectoryParserT<char16_t>;
extern template class ODirectoryParserT<char>;

using ODirectoryParserW = ODirectoryParserT<char16_t>;
using ODirectoryParserA = ODirectoryParserT<char>;

}  // namespace Quillet
