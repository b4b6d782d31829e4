/*
 * Converts UTF-16 text to UTF-8, measuring with a null output before writing.
 */
#include "foundation/OStringFunctions.h"

#include "platform/Utf.h"

namespace Quillet {

uint32_t OStringFunctions::ConversionLength(const char16_t* p_str) {
  return static_cast<uint32_t>(Utf16ToUtf8(p_str, Length(p_str), nullptr));
}

int32_t OStringFunctions::Convert(const char16_t* p_str, char* p_pBuffer, uint32_t p_nSize) {
  uint32_t n = Length(p_str);
  size_t needed = Utf16ToUtf8(p_str, n, nullptr);
  // The buffer needs room for the terminator too: "abc" with p_nSize 3 fails, and nothing is
  // written.
  if (needed + 1 > p_nSize) return -1;
  Utf16ToUtf8(p_str, n, p_pBuffer);
  p_pBuffer[needed] = 0;
  return static_cast<int32_t>(needed);
}

}  // namespace Quillet
