// UTF-8 <-> UTF-16 conversion for file names. Names on Linux are bytes: a byte that
// is not part of valid UTF-8 (overlong forms and encoded surrogates included) becomes
// the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), and encoding turns exactly those
// back into the byte, so bytes -> UTF-16 -> bytes is lossless for every name. Other
// lone surrogates encode as three-byte sequences.
#pragma once

#include <cstddef>
#include <string>

namespace Quillet {

// Both return the number of units written (or needed, with a null destination).
size_t Utf8ToUtf16(const char* p_pSource, size_t p_nLength, char16_t* p_pDest);
size_t Utf16ToUtf8(const char16_t* p_pSource, size_t p_nLength, char* p_pDest);

std::u16string Utf8ToUtf16(const std::string& p_str);
std::string Utf16ToUtf8(const char16_t* p_pSource, size_t p_nLength);
std::string Utf16ToUtf8(const char16_t* p_str);

}  // namespace Quillet
