#include "foundation/CompactName.h"

#include <cstring>

namespace Quillet {

namespace {

bool IsHigh(char16_t p_c) { return p_c >= 0xD800 && p_c <= 0xDBFF; }
bool IsLow(char16_t p_c) { return p_c >= 0xDC00 && p_c <= 0xDFFF; }

// Copies ASCII units as bytes; the two never overlap, so the loop runs wide.
void NarrowAscii(uint8_t* __restrict p_pOut, const char16_t* __restrict p_str, uint32_t p_nUnits) {
  for (uint32_t k = 0; k < p_nUnits; ++k) p_pOut[k] = static_cast<uint8_t>(p_str[k]);
}

// Four bytes as four units: each byte moved to the low half of its unit.
uint64_t WidenFour(uint64_t p_ull) {
  p_ull = (p_ull | (p_ull << 16)) & 0x0000FFFF0000FFFFull;
  return (p_ull | (p_ull << 8)) & 0x00FF00FF00FF00FFull;
}

// Widens p_nBytes (at least 8) ASCII bytes to units eight at a time, the last eight
// overlapping the ones before; false, with nothing to rely on written, when a byte is
// not ASCII. Most names are ASCII, and short: this beats a loop by the byte.
bool WidenAscii(const uint8_t* p_pIn, uint32_t p_nBytes, char16_t* p_pOut) {
  uint64_t any = 0;
  for (uint32_t k = 0; k + 8 <= p_nBytes; k += 8) {
    uint64_t eight;
    std::memcpy(&eight, p_pIn + k, 8);
    any |= eight;
  }
  uint64_t last;
  std::memcpy(&last, p_pIn + p_nBytes - 8, 8);
  if (((any | last) & 0x8080808080808080ull) != 0) return false;
  auto widen = [&](uint32_t p_nAt) {
    uint64_t eight;
    std::memcpy(&eight, p_pIn + p_nAt, 8);
    const uint64_t low = WidenFour(eight & 0xFFFFFFFFull);
    const uint64_t high = WidenFour(eight >> 32);
    std::memcpy(p_pOut + p_nAt, &low, 8);
    std::memcpy(p_pOut + p_nAt + 4, &high, 8);
  };
  for (uint32_t k = 0; k + 8 <= p_nBytes; k += 8) widen(k);
  widen(p_nBytes - 8);
  return true;
}

}  // namespace

CompactNameForm MeasureCompactName(const char16_t* p_str, uint32_t p_nUnits) {
  // Most names are ASCII: one byte a unit.
  uint32_t k = 0;
  while (k < p_nUnits && p_str[k] < 0x80) ++k;
  uint32_t bytes = k;
  for (; k < p_nUnits; ++k) {
    const char16_t c = p_str[k];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (IsHigh(c) && k + 1 < p_nUnits && IsLow(p_str[k + 1])) {
      bytes += 4;
      ++k;
    } else if (IsHigh(c) || IsLow(c)) {
      return {p_nUnits * 2, true};
    } else {
      bytes += 3;
    }
  }
  return {bytes, false};
}

uint8_t* PutCompactName(uint8_t* p_pOut, const char16_t* p_str, uint32_t p_nUnits, CompactNameForm p_form) {
  if (p_form.bUtf16) {
    std::memcpy(p_pOut, p_str, static_cast<size_t>(p_nUnits) * 2);
    return p_pOut + static_cast<size_t>(p_nUnits) * 2;
  }
  if (p_form.nBytes == p_nUnits) {
    NarrowAscii(p_pOut, p_str, p_nUnits);
    return p_pOut + p_nUnits;
  }
  for (uint32_t k = 0; k < p_nUnits; ++k) {
    uint32_t c = p_str[k];
    if (c < 0x80) {
      *p_pOut++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
      *p_pOut++ = static_cast<uint8_t>(0xC0 | (c >> 6));
      *p_pOut++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (IsHigh(static_cast<char16_t>(c))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p_str[++k] - 0xDC00);
      *p_pOut++ = static_cast<uint8_t>(0xF0 | (c >> 18));
      *p_pOut++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      *p_pOut++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      *p_pOut++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
      *p_pOut++ = static_cast<uint8_t>(0xE0 | (c >> 12));
      *p_pOut++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      *p_pOut++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
  }
  return p_pOut;
}

uint32_t GetCompactName(const uint8_t* p_pIn, CompactNameForm p_form, char16_t* p_pOut) {
  if (p_form.bUtf16) {
    std::memcpy(p_pOut, p_pIn, p_form.nBytes);
    return p_form.nBytes / 2;
  }
  // The bytes were written by PutCompactName from valid UTF-16, so every sequence is
  // whole and well formed.
  const uint8_t* end = p_pIn + p_form.nBytes;
  char16_t* out = p_pOut;
  if (p_form.nBytes >= 8 && WidenAscii(p_pIn, p_form.nBytes, p_pOut)) return p_form.nBytes;
  while (p_pIn < end) {
    const uint32_t b = *p_pIn;
    if (b < 0x80) {
      *out++ = static_cast<char16_t>(b);
      ++p_pIn;
    } else if (b < 0xE0) {
      *out++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p_pIn[1] & 0x3F));
      p_pIn += 2;
    } else if (b < 0xF0) {
      *out++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p_pIn[1] & 0x3F) << 6) | (p_pIn[2] & 0x3F));
      p_pIn += 3;
    } else {
      const uint32_t c = (((b & 0x07) << 18) | ((p_pIn[1] & 0x3F) << 12) | ((p_pIn[2] & 0x3F) << 6) | (p_pIn[3] & 0x3F)) -
                         0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      p_pIn += 4;
    }
  }
  return static_cast<uint32_t>(out - p_pOut);
}

}  // namespace Quillet
