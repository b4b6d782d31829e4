// The texts that follow an entry's path: the detail line of a file (shared by
// Print-Data and Print-Items) and the line of each difference code (Print-Differences).
#pragma once

#include <cstdint>

#include "commands/TextBuffer.h"

namespace Quillet {

// Appends the detail line of a file by checksum kind: 'c' one word, 'm' four words,
// 's' eight, 'd' the creation and last write times, any other kind the size alone.
// p_pWords must hold the words the kind shows (1 for 'c', 4 for 'm', 8 for 's').
void AppendFileDetail(TextBuffer& p_text, char16_t p_cKind, uint64_t p_ullSize, const uint32_t* p_pWords,
                      uint64_t p_ullCreated, uint64_t p_ullModified);

// The text written after the path of a difference, or null for an unknown code.
const char16_t* DifferenceText(char16_t p_cType);

}  // namespace Quillet
