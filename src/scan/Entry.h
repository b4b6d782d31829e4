// One entry of a snapshot as its readers see it, in either form a level holds its
// entries in (LevelCursor fills it): the fields the checksum file stores, the name,
// the checksum words, the child level of a directory, and the metadata the scan
// recorded (meta.ulBits 0 where it recorded none).
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "scan/ChecksumKind.h"

namespace Quillet {

class Directory;

struct Entry {
  Entry() = default;
  Entry(const Entry& p_other) { *this = p_other; }
  Entry& operator=(const Entry& p_other) {
    if (this == &p_other) return *this;
    head = p_other.head;
    meta = p_other.meta;
    for (uint32_t k = 0; k < kSecurityDigestBytes; ++k) abSecurity[k] = p_other.abSecurity[k];
    nNameLength = p_other.nNameLength;
    bHoldsPath = p_other.bHoldsPath;
    bPlainName = p_other.bPlainName;
    pDirectory = p_other.pDirectory;
    for (uint32_t k = 0; k < kMaxChecksumWords; ++k) aulWords[k] = p_other.aulWords[k];
    // A name held in the other entry's buffer is copied into this one's.
    if (p_other.pName == p_other.strName.c_str()) {
      strName = p_other.strName;
      pName = strName.c_str();
    } else {
      pName = p_other.pName;
    }
    return *this;
  }

  bool IsDirectory() const { return (head.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A file a scan could not read and passed over: its words are zeros, no checksum.
  bool IsNotRead() const { return (meta.ulBits & kMetadataNotRead) != 0; }
  uint64_t GetSize() const { return (static_cast<uint64_t>(head.nFileSizeHigh) << 32) | head.nFileSizeLow; }

  WIN32_FILE_ATTRIBUTE_DATA head{};  // attributes, times and size, as stored
  const char16_t* pName = u"";       // NUL-terminated; valid until the entry is filled again
  uint32_t nNameLength = 0;
  // The name is the entry's whole path below its root, not a name in its level's path
  // (a record loaded from a file that stored it so).
  bool bHoldsPath = false;
  // The name holds no separator of either system ("/" or "\\"), so a change of the
  // separators leaves it as it is. False where that is not known.
  bool bPlainName = false;
  Directory* pDirectory = nullptr;  // a directory's level
  uint32_t aulWords[kMaxChecksumWords] = {};  // a file's checksum words
  ENTRY_METADATA meta{};
  uint8_t abSecurity[kSecurityDigestBytes] = {};  // with kMetadataSecurity in meta.ulBits
  std::u16string strName;  // where a packed name is decoded
};

}  // namespace Quillet
