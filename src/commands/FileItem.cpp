/*
 * Flattens one entry into a ChecksumItem whose checksum and metadata pointers refer into that
 * entry, so the entry must outlive the item.
 */
#include "commands/FileItem.h"

#include "scan/ChecksumKind.h"

namespace Quillet {

ChecksumItem FileItem(const Entry& p_entry, char16_t p_cKind) {
  ChecksumItem item;
  // Metadata is attached only when the scan recorded some bits; a directory returns right after,
  // with no size or checksum set.
  if (p_entry.meta.ulBits != 0) {
    item.pMeta = &p_entry.meta;
    if ((p_entry.meta.ulBits & kMetadataSecurity) != 0) item.pSecurity = p_entry.abSecurity;
  }
  if (p_entry.IsDirectory()) return item;
  const ChecksumKind& kind = ChecksumKindOf(p_cKind);
  item.ullSize = p_entry.GetSize();
  item.cChecksumType = p_cKind;
  // A file that could not be read has no checksum: no words at all.
  if (kind.nWords != 0 && p_entry.IsNotRead()) {
    item.pChecksum = p_entry.aulWords;
    item.nChecksumLength = 0;
  } else if (kind.nWords != 0) {
    item.pChecksum = p_entry.aulWords;
    item.nChecksumLength = static_cast<int32_t>(kind.nWords);
  } else if (kind.bTimes) {
    item.ullTimeCreated = FileTimeToUInt64(p_entry.head.ftCreationTime);
    item.ullTimeModified = FileTimeToUInt64(p_entry.head.ftLastWriteTime);
  }
  return item;
}

}  // namespace Quillet
