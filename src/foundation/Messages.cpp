/*
 * Builds a table of text and length from the message list, and maps a message number directly to
 * its row. Each length is the literal's size in char16_t units minus its terminator.
 */
#include "foundation/Messages.h"

#include <cstddef>

namespace Quillet {

namespace {

struct MessageRow {
  const char16_t* strText;
  uint32_t nLength;
};

constexpr MessageRow kMessages[] = {
#define QUILLET_MESSAGE_ROW(name, number, text) {text, sizeof(text) / sizeof(char16_t) - 1},
    QUILLET_MESSAGES(QUILLET_MESSAGE_ROW)
#undef QUILLET_MESSAGE_ROW
};

constexpr size_t kCount = sizeof(kMessages) / sizeof(kMessages[0]);

// The numbers run from 0 without a gap, in the list's order, so a number is its row.
constexpr bool NumbersAreRows() {
  constexpr int32_t numbers[] = {
#define QUILLET_MESSAGE_NUMBER(name, number, text) number,
      QUILLET_MESSAGES(QUILLET_MESSAGE_NUMBER)
#undef QUILLET_MESSAGE_NUMBER
  };
  for (size_t k = 0; k < kCount; ++k)
    if (numbers[k] != static_cast<int32_t>(k)) return false;
  return true;
}
// A gap or reordering in the list becomes a compile error, because MessageText and MessageLength
// index by number without any lookup.
static_assert(NumbersAreRows(), "the message numbers must run 0, 1, 2, ... in the list's order");

}  // namespace

const char16_t* MessageText(Message p_id) { return kMessages[static_cast<size_t>(p_id)].strText; }

uint32_t MessageLength(Message p_id) { return kMessages[static_cast<size_t>(p_id)].nLength; }

bool IsMessage(int32_t p_lNumber) { return p_lNumber >= 0 && static_cast<size_t>(p_lNumber) < kCount; }

}  // namespace Quillet
