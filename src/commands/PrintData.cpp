/*
 * Writes one string per entry, in the order the walk yields them. Each string is the root path
 * joined to the entry's relative name. A not-read entry adds a note with its size, and a file adds
 * the detail of the snapshot's checksum kind. A directory gets its path alone.
 */
#include "commands/PrintData.h"

#include "commands/DetailTexts.h"
#include "commands/TextBuffer.h"
#include "foundation/Messages.h"
#include "scan/ChecksumKind.h"
#include "scan/TreeWalk.h"

namespace Quillet {

bool PrintData(const State& p_state, StringSink& p_sink) {
  TextBuffer text;
  return WalkState(p_state, [&](uint32_t p_ulRootId, const Entry& p_entry, const EntryPath& p_path) {
    text.Clear();
    text.AppendEntryPath(p_state.m_aCheckItems[p_ulRootId].strRootPath.GetString(), p_path.Get());
    if (p_entry.IsNotRead()) {
      text.AppendFormat(MessageText(Message::DetailNotRead), p_entry.GetSize());
    } else if (!p_entry.IsDirectory()) {
      AppendFileDetail(text, p_state.m_cType, p_entry.GetSize(), p_entry.aulWords,
                       FileTimeToUInt64(p_entry.head.ftCreationTime), FileTimeToUInt64(p_entry.head.ftLastWriteTime));
    }
    return p_sink.Write(text.GetText(), text.GetLength());
  });
}

}  // namespace Quillet
