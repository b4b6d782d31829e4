/*
 * Formats one flattened record as its path. The file detail of the record's own kind is added only
 * when the record names a kind.
 */
#include "commands/PrintItems.h"

#include "commands/DetailTexts.h"
#include "commands/TextBuffer.h"
#include "foundation/ErrorKind.h"
#include "foundation/Messages.h"
#include "scan/ChecksumKind.h"

namespace Quillet {

bool PrintItem(const ChecksumItem& p_item, StringSink& p_sink, Host& p_host) {
  TextBuffer text;
  text.Append(p_item.pPath, p_item.nPathLength);
  const char16_t kind = p_item.cChecksumType;
  if (kind != 0) {
    int32_t needed = static_cast<int32_t>(ChecksumKindOf(kind).nWords);
    // A kind that shows words must have all of them; for example, kind 'm' with three words fails.
    // The error line then replaces the record's string, and the host's answer decides whether the
    // caller goes on.
    if (needed > 0 && (p_item.pChecksum == nullptr || p_item.nChecksumLength < needed)) {
      TextBuffer line;
      line.AppendFormat(MessageText(Message::ChecksumIncomplete), text.GetText());
      return p_host.WriteErrorLine(line.GetText(), line.GetLength(), SubjectOf(ErrorKind::ChecksumIncomplete, 0, text.GetText()));
    }
    AppendFileDetail(text, kind, p_item.ullSize, p_item.pChecksum, p_item.ullTimeCreated, p_item.ullTimeModified);
  }
  return p_sink.Write(text.GetText(), text.GetLength());
}

}  // namespace Quillet
