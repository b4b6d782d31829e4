#include "commands/FileItem.h"

#include "scan/ChecksumKind.h"

namespace Quillet {

ChecksumItem FileItem(const Directory::stcItem& p_item, char16_t p_cKind) {
  const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
  const ChecksumKind& kind = ChecksumKindOf(p_cKind);
  ChecksumItem item;
  item.ullSize = FindDataSize(data);
  item.cChecksumType = p_cKind;
  if (kind.nWords != 0) {
    item.pChecksum = Directory::HashWords(p_item, kind.nWords);
    item.nChecksumLength = static_cast<int32_t>(kind.nWords);
  } else if (kind.bTimes) {
    item.ullTimeCreated = FileTimeToUInt64(data->ftCreationTime);
    item.ullTimeModified = FileTimeToUInt64(data->ftLastWriteTime);
  }
  return item;
}

}  // namespace Quillet
