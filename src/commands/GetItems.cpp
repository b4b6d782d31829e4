#include "commands/GetItems.h"

#include "commands/TextBuffer.h"
#include "scan/TreeWalk.h"
#include "platform/PlatformConfig.h"

namespace Quillet {

bool GetItems(const State& p_state, ItemSink& p_sink) {
  TextBuffer path;
  const char16_t kind = p_state.m_cType;
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Directory::stcItem& p_item) {
    const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
    path.Clear();
    path.AppendFormat(QUILLET_JOIN_FORMAT_W, p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(),
                      data->cFileName);
    ChecksumItem item;
    item.pPath = path.GetText();
    item.nPathLength = path.GetLength();
    if (!FindDataIsDirectory(data)) {
      item.ullSize = FindDataSize(data);
      item.cChecksumType = kind;
      if (kind == u'm') {
        item.pChecksum = p_item.aulHash;
        item.nChecksumLength = 4;
      } else if (kind == u'c') {
        item.pChecksum = p_item.aulHash;
        item.nChecksumLength = 1;
      } else if (kind == u'd') {
        item.ullTimeCreated = FileTimeToUInt64(data->ftCreationTime);
        item.ullTimeModified = FileTimeToUInt64(data->ftLastWriteTime);
      }
    }
    return p_sink.Write(item);
  });
}

}  // namespace Quillet
