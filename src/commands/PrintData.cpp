#include "commands/PrintData.h"

#include "commands/DetailTexts.h"
#include "commands/TextBuffer.h"
#include "scan/ChecksumKind.h"
#include "scan/TreeWalk.h"

namespace Quillet {

bool PrintData(const State& p_state, StringSink& p_sink) {
  TextBuffer text;
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Directory::stcItem& p_item, const EntryPath& p_path) {
    const _WIN32_FIND_DATA_EXW* data = p_item.pFindData;
    text.Clear();
    text.AppendEntryPath(p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(), p_path.Get());
    if (!FindDataIsDirectory(data)) {
      AppendFileDetail(text, p_state.m_cType, FindDataSize(data),
                       Directory::HashWords(p_item, ChecksumKindOf(p_state.m_cType).nWords),
                       FileTimeToUInt64(data->ftCreationTime), FileTimeToUInt64(data->ftLastWriteTime));
    }
    return p_sink.Write(text.GetText(), text.GetLength());
  });
}

}  // namespace Quillet
