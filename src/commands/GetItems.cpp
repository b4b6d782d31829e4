#include "commands/GetItems.h"

#include "commands/FileItem.h"
#include "commands/TextBuffer.h"
#include "scan/TreeWalk.h"

namespace Quillet {

bool GetItems(const State& p_state, ItemSink& p_sink) {
  TextBuffer path;
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Directory::stcItem& p_item, const EntryPath& p_path) {
    const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
    path.Clear();
    path.AppendEntryPath(p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(), p_path.Get());
    ChecksumItem item = FindDataIsDirectory(data) ? ChecksumItem() : FileItem(p_item, p_state.m_cType);
    item.pPath = path.GetText();
    item.nPathLength = path.GetLength();
    return p_sink.Write(item);
  });
}

}  // namespace Quillet
