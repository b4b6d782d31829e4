// The checksum kinds, one row each: the code a snapshot and its file carry, how many
// checksum words a file entry stores, whether the kind reads a file's content, and
// whether it shows and compares a file's times instead of words. Every part that
// depends on the kind asks this table.
#pragma once

#include <cstdint>

namespace Quillet {

struct ChecksumKind {
  char16_t cCode;
  uint32_t nWords;      // words of aulHash a file entry stores: 'c' 1, 'm' 4
  bool bReadsContent;   // 'c' and 'm'
  bool bTimes;          // 'd': the creation and last write times stand for the content
};

// The row of p_cCode. A code that is not a kind (a foreign checksum file may carry
// one) gets a row that stores, reads and shows nothing beyond the size, as 'n' does.
const ChecksumKind& ChecksumKindOf(char16_t p_cCode);
// Whether p_cCode is one of 'c', 'm', 'd' and 'n'.
bool IsChecksumKind(char16_t p_cCode);

}  // namespace Quillet
