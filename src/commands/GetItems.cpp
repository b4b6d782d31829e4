/*
 * Walks every entry of a snapshot and writes each one to the sink as an item carrying its full
 * path under its root.
 */
#include "commands/GetItems.h"

#include "commands/FileItem.h"
#include "commands/TextBuffer.h"
#include "scan/TreeWalk.h"

namespace Quillet {

bool GetItems(const State& p_state, ItemSink& p_sink) {
  TextBuffer path;
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Entry& p_entry, const EntryPath& p_path) {
    // One buffer is reused for every entry, so the sink must copy pPath before Write returns.
    path.Clear();
    path.AppendEntryPath(p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(), p_path.Get());
    ChecksumItem item = FileItem(p_entry, p_state.m_cType);
    item.pPath = path.GetText();
    item.nPathLength = path.GetLength();
    return p_sink.Write(item);
  });
}

}  // namespace Quillet
