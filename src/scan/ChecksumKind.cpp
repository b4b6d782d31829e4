/*
 * Looks a checksum code up in a four-row table, by linear search; a code with no row gets a row of
 * code 0 that stores, reads and shows nothing.
 */
#include "scan/ChecksumKind.h"

namespace Quillet {

namespace {

constexpr ChecksumKind kKinds[] = {
    {u'c', 1, true, false},
    {u'm', 4, true, false},
    {u'd', 0, false, true},
    {u'n', 0, false, false},
};
constexpr ChecksumKind kUnknown = {0, 0, false, false};

// Returns null when no row matches, so a code of 0 is never found.
const ChecksumKind* Find(char16_t p_cCode) {
  for (const ChecksumKind& kind : kKinds)
    if (kind.cCode == p_cCode) return &kind;
  return nullptr;
}

}  // namespace

const ChecksumKind& ChecksumKindOf(char16_t p_cCode) {
  const ChecksumKind* kind = Find(p_cCode);
  return kind != nullptr ? *kind : kUnknown;
}

bool IsChecksumKind(char16_t p_cCode) { return Find(p_cCode) != nullptr; }

}  // namespace Quillet
