#include "commands/DetailTexts.h"

#include "commands/Sinks.h"
#include "scan/ChecksumKind.h"

namespace Quillet {

namespace {

constexpr char16_t kDetailCrc[] = u"\n   -> Länge: %I64i -> Prüfsumme: %08x\n";
constexpr char16_t kDetailMd5[] = u"\n   -> Länge: %I64i -> Prüfsumme: %08x %08x %08x %08x\n";
constexpr char16_t kDetailSha256[] =
    u"\n   -> Länge: %I64i -> Prüfsumme: %08x %08x %08x %08x %08x %08x %08x %08x\n";
constexpr char16_t kDetailDate[] = u"\n   -> Länge: %I64i -> erstellt: %I64x -> verändert: %I64x\n";
constexpr char16_t kDetailSize[] = u"\n   -> Länge: %I64i\n";

constexpr char16_t kTextNew[] = u"\n   -> neues Element\n";
constexpr char16_t kTextMissing[] = u"\n   -> fehlendes Element\n";
constexpr char16_t kTextChanged[] = u"\n   -> verändertes Element\n";

}  // namespace

void AppendFileDetail(TextBuffer& p_text, char16_t p_cKind, uint64_t p_ullSize, const uint32_t* p_pWords,
                      uint64_t p_ullCreated, uint64_t p_ullModified) {
  const ChecksumKind& kind = ChecksumKindOf(p_cKind);
  if (kind.nWords == 1) {
    p_text.AppendFormat(kDetailCrc, p_ullSize, p_pWords[0]);
  } else if (kind.nWords == 4) {
    p_text.AppendFormat(kDetailMd5, p_ullSize, p_pWords[0], p_pWords[1], p_pWords[2], p_pWords[3]);
  } else if (kind.nWords == 8) {
    p_text.AppendFormat(kDetailSha256, p_ullSize, p_pWords[0], p_pWords[1], p_pWords[2], p_pWords[3], p_pWords[4],
                        p_pWords[5], p_pWords[6], p_pWords[7]);
  } else if (kind.bTimes) {
    p_text.AppendFormat(kDetailDate, p_ullSize, p_ullCreated, p_ullModified);
  } else {
    p_text.AppendFormat(kDetailSize, p_ullSize);
  }
}

const char16_t* DifferenceText(char16_t p_cType) {
  switch (p_cType) {
    case kDifferenceNew: return kTextNew;
    case kDifferenceMissing: return kTextMissing;
    case kDifferenceChanged: return kTextChanged;
    default: return nullptr;
  }
}

}  // namespace Quillet
