// The entries of a level as the commands see them, whichever form the level holds
// them in (a scan's open form or a complete snapshot's packed one).
#pragma once

#include <vector>

#include "scan/ChecksumKind.h"
#include "scan/LevelCursor.h"

namespace QuilletTest {

inline std::vector<Quillet::Entry> HeldEntries(const Quillet::Directory* p_pLevel, char16_t p_cKind) {
  std::vector<Quillet::Entry> entries;
  Quillet::LevelCursor cursor(p_pLevel, Quillet::ChecksumKindOf(p_cKind).nWords);
  Quillet::Entry entry;
  while (cursor.Next(entry)) entries.push_back(entry);
  return entries;
}

}  // namespace QuilletTest
