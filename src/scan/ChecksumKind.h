// The checksum kinds, one row each: the code a snapshot and its file carry, how many
// checksum words a file entry stores, whether the kind reads a file's content, and
// whether it shows and compares a file's times instead of words. Every part that
// depends on the kind asks this table.
#pragma once

#include <cstdint>

#include "hash/DigestWords.h"

namespace Quillet {

struct ChecksumKind {
  char16_t cCode;
  uint32_t nWords;      // checksum words a file entry stores: 'c' 1, 'm' 4, 's' 8
  bool bReadsContent;   // 'c', 'm' and 's'
  bool bTimes;          // 'd': the creation and last write times stand for the content
};

inline constexpr ChecksumKind kChecksumKinds[] = {
    {u'c', 1, true, false},
    {u'm', 4, true, false},
    {u'd', 0, false, true},
    {u'n', 0, false, false},
    {u's', 8, true, false},
};
// The most checksum words any kind stores: the room a checksum is computed into.
inline constexpr uint32_t kMaxChecksumWords = kMaxDigestWords;
// The row of a code that is not a kind (a foreign checksum file may carry one): it
// stores, reads and shows nothing beyond the size, as 'n' does.
inline constexpr ChecksumKind kUnknownChecksumKind = {0, 0, false, false};

// The row of p_cCode. Inline: comparisons and listings ask it once per entry.
inline const ChecksumKind& ChecksumKindOf(char16_t p_cCode) {
  for (const ChecksumKind& kind : kChecksumKinds)
    if (kind.cCode == p_cCode) return kind;
  return kUnknownChecksumKind;
}

// Whether p_cCode is one of the kinds above.
inline bool IsChecksumKind(char16_t p_cCode) { return ChecksumKindOf(p_cCode).cCode != 0; }

}  // namespace Quillet
