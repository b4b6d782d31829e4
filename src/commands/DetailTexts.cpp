/*
 * Builds the text that follows an entry's path: a file's detail line, chosen by how many checksum
 * words its kind carries, and the message for a difference code.
 */
#include "commands/DetailTexts.h"

#include "commands/Sinks.h"
#include "foundation/Messages.h"
#include "scan/ChecksumKind.h"

namespace Quillet {

void AppendFileDetail(TextBuffer& p_text, char16_t p_cKind, uint64_t p_ullSize, const uint32_t* p_pWords,
                      uint64_t p_ullCreated, uint64_t p_ullModified) {
  const ChecksumKind& kind = ChecksumKindOf(p_cKind);
  // Word counts are tested before bTimes, so a kind with 1, 4 or 8 words shows its words even if
  // it also carries times.
  if (kind.nWords == 1) {
    p_text.AppendFormat(MessageText(Message::DetailCrc), p_ullSize, p_pWords[0]);
  } else if (kind.nWords == 4) {
    p_text.AppendFormat(MessageText(Message::DetailMd5), p_ullSize, p_pWords[0], p_pWords[1], p_pWords[2], p_pWords[3]);
  } else if (kind.nWords == 8) {
    p_text.AppendFormat(MessageText(Message::DetailSha256), p_ullSize, p_pWords[0], p_pWords[1], p_pWords[2],
                        p_pWords[3], p_pWords[4], p_pWords[5], p_pWords[6], p_pWords[7]);
  } else if (kind.bTimes) {
    p_text.AppendFormat(MessageText(Message::DetailDate), p_ullSize, p_ullCreated, p_ullModified);
  } else {
    // Any other count, 0 included, without times shows only the size.
    p_text.AppendFormat(MessageText(Message::DetailSize), p_ullSize);
  }
}

const char16_t* DifferenceText(char16_t p_cType) {
  switch (p_cType) {
    case kDifferenceNew: return MessageText(Message::ItemNew);
    case kDifferenceMissing: return MessageText(Message::ItemMissing);
    case kDifferenceChanged: return MessageText(Message::ItemChanged);
    default: return nullptr;
  }
}

}  // namespace Quillet
