/*
 * Converts file names between UTF-8 bytes and UTF-16 so that any byte sequence survives the round
 * trip. Each raw converter either writes units or, given a null destination, only counts them, and
 * the string overloads call it twice: once to size the result and once to fill it. Decoding maps
 * each byte that does not begin a valid shortest-form scalar to U+DC00 + byte, and encoding maps
 * U+DC80..U+DCFF back to that single byte.
 */
#include "platform/Utf.h"

#include <cstdint>

namespace Quillet {

size_t Utf8ToUtf16(const char* p_pSource, size_t p_nLength, char16_t* p_pDest) {
  const auto* s = reinterpret_cast<const unsigned char*>(p_pSource);
  size_t i = 0, out = 0;
  auto put = [&](char16_t c) {
    if (p_pDest != nullptr) p_pDest[out] = c;
    ++out;
  };
  while (i < p_nLength) {
    unsigned char b = s[i];
    if (b < 0x80) {
      put(b);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = 0;
    uint32_t min = 0;
    // C0 and C1 can only begin overlong forms, and F5 and above would exceed U+10FFFF. For these,
    // and for stray continuation bytes, n stays 0.
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4, cp = b & 0x07, min = 0x10000;
    }
    // On a bad or truncated sequence only the lead byte is escaped and i advances by one, so later
    // bytes are decoded on their own. For example, E2 41 becomes U+DCE2 followed by 'A'.
    bool ok = n != 0 && i + n <= p_nLength;
    for (size_t k = 1; ok && k < n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // min rejects overlong forms; for example, E0 80 80 yields 0, which is below 0x800.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      put(static_cast<char16_t>(0xDC00 + b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // For U+1F600, 0xF600 splits into 0xD83D and 0xDE00.
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

size_t Utf16ToUtf8(const char16_t* p_pSource, size_t p_nLength, char* p_pDest) {
  size_t out = 0;
  auto put = [&](uint32_t c) {
    if (p_pDest != nullptr) p_pDest[out] = static_cast<char>(c);
    ++out;
  };
  for (size_t i = 0; i < p_nLength; ++i) {
    uint32_t c = p_pSource[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < p_nLength && p_pSource[i + 1] >= 0xDC00 &&
        p_pSource[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p_pSource[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      put(c - 0xDC00);  // an escaped raw byte
      continue;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& p_str) {
  std::u16string result(Utf8ToUtf16(p_str.data(), p_str.size(), nullptr), u'\0');
  Utf8ToUtf16(p_str.data(), p_str.size(), result.data());
  return result;
}

std::string Utf16ToUtf8(const char16_t* p_pSource, size_t p_nLength) {
  std::string result(Utf16ToUtf8(p_pSource, p_nLength, nullptr), '\0');
  Utf16ToUtf8(p_pSource, p_nLength, result.data());
  return result;
}

std::string Utf16ToUtf8(const char16_t* p_str) {
  // Counts up to the terminator, so p_str must be non-null and terminated.
  size_t n = 0;
  while (p_str[n] != 0) ++n;
  return Utf16ToUtf8(p_str, n);
}

}  // namespace Quillet
