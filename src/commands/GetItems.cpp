#include "commands/GetItems.h"

#include "commands/TextBuffer.h"
#include "scan/ChecksumKind.h"
#include "scan/TreeWalk.h"

namespace Quillet {

bool GetItems(const State& p_state, ItemSink& p_sink) {
  TextBuffer path;
  const ChecksumKind& kind = ChecksumKindOf(p_state.m_cType);
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Directory::stcItem& p_item) {
    const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
    path.Clear();
    path.AppendEntryPath(p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(), data->cFileName);
    ChecksumItem item;
    item.pPath = path.GetText();
    item.nPathLength = path.GetLength();
    if (!FindDataIsDirectory(data)) {
      item.ullSize = FindDataSize(data);
      item.cChecksumType = p_state.m_cType;
      if (kind.nWords != 0) {
        item.pChecksum = p_item.aulHash;
        item.nChecksumLength = static_cast<int32_t>(kind.nWords);
      } else if (kind.bTimes) {
        item.ullTimeCreated = FileTimeToUInt64(data->ftCreationTime);
        item.ullTimeModified = FileTimeToUInt64(data->ftLastWriteTime);
      }
    }
    return p_sink.Write(item);
  });
}

}  // namespace Quillet
