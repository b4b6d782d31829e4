// UTF-8 <-> UTF-16 with the escape of invalid bytes: known sequences, and the
// lossless round trip of arbitrary byte strings.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/Utf.h"

using namespace Quillet;

namespace {

// A straightforward encoder of one code point, to build valid input.
void AppendUtf8(std::string& p_out, uint32_t p_cp) {
  // Picks the sequence length from the code point's range. For U+20AC (below 0x10000) it takes the
  // three-byte branch: 0xE0|0x2 = E2, 0x80|0x02 = 82 and 0x80|0x2C = AC, which matches the known
  // case E2 82 AC. It does not reject surrogates, so the callers decide whether they want those.
  if (p_cp < 0x80) {
    p_out += static_cast<char>(p_cp);
  } else if (p_cp < 0x800) {
    p_out += static_cast<char>(0xC0 | (p_cp >> 6));
    p_out += static_cast<char>(0x80 | (p_cp & 0x3F));
  } else if (p_cp < 0x10000) {
    p_out += static_cast<char>(0xE0 | (p_cp >> 12));
    p_out += static_cast<char>(0x80 | ((p_cp >> 6) & 0x3F));
    p_out += static_cast<char>(0x80 | (p_cp & 0x3F));
  } else {
    p_out += static_cast<char>(0xF0 | (p_cp >> 18));
    p_out += static_cast<char>(0x80 | ((p_cp >> 12) & 0x3F));
    p_out += static_cast<char>(0x80 | ((p_cp >> 6) & 0x3F));
    p_out += static_cast<char>(0x80 | (p_cp & 0x3F));
  }
}

// A code point above the BMP becomes a surrogate pair. For U+10348, 0x10348 - 0x10000 = 0x348, so
// the high unit is 0xD800 + (0x348 >> 10) = 0xD800 and the low unit is 0xDC00 + 0x348 = 0xDF48, as
// in the known case F0 90 8D 88.
void AppendUtf16(std::u16string& p_out, uint32_t p_cp) {
  if (p_cp < 0x10000) {
    p_out += static_cast<char16_t>(p_cp);
  } else {
    p_out += static_cast<char16_t>(0xD800 + ((p_cp - 0x10000) >> 10));
    p_out += static_cast<char16_t>(0xDC00 + ((p_cp - 0x10000) & 0x3FF));
  }
}

// Writes each byte as two uppercase hex digits and a space, so a trace names unprintable or
// invalid bytes exactly.
std::string Hex(const std::string& p_bytes) {
  std::string s;
  for (unsigned char c : p_bytes) s += "0123456789ABCDEF"[c >> 4], s += "0123456789ABCDEF"[c & 15], s += ' ';
  return s;
}

}  // namespace

TEST(Utf, KnownSequences) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  // The valid cases reach the top of each sequence length (U+007F, U+07FF, U+FFFF, U+10FFFF). In
  // an invalid sequence every byte is escaped separately, even a lead or continuation byte that
  // would be fine elsewhere.
  const Case cases[] = {
      {"", u""},
      {"A~\x7F", u"A~\x7F"},
      {"\xC3\x84", u"\u00C4"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x8D\x88", u"\xD800\xDF48"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      // Invalid bytes become U+DC00 + byte, one unit per byte.
      {"\x80", u"\xDC80"},
      {"\xFF", u"\xDCFF"},
      {"\xC0\x80", u"\xDCC0\xDC80"},                  // overlong NUL
      {"\xC1\xBF", u"\xDCC1\xDCBF"},                  // overlong
      {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},        // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},        // encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"\xF5\x80", u"\xDCF5\xDC80"},
      {"\xE2\x82", u"\xDCE2\xDC82"},                  // cut short at the end
      {"\xC3" "A", u"\xDCC3" u"A"},                    // continuation missing
      {"a\xE2\x82\xACz\x80", u"a\u20ACz\xDC80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units);
    // With a null output the call only counts, and the count must equal the length of the full
    // conversion.
    EXPECT_EQ(Utf8ToUtf16(c.bytes.data(), c.bytes.size(), nullptr), c.units.size());
    // Encoding the escaped units must give back the original invalid bytes. This is what makes the
    // escape lossless.
    EXPECT_EQ(Utf16ToUtf8(c.units.c_str()), c.bytes);
    EXPECT_EQ(Utf16ToUtf8(c.units.data(), c.units.size(), nullptr), c.bytes.size());
  }
}

TEST(Utf, RandomBytesRoundTrip) {
  // A fixed seed gives every run the same inputs, so a failure can be repeated.
  std::mt19937 random(20261211);
  // Mostly high bytes and fragments of valid sequences, where the decoder branches.
  const unsigned char pieces[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                  0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Lengths run from 0 to 23 bytes. r % 4 chooses the source of each byte: a piece from the
    // table (1 in 4), a whole encoded code point (1 in 4), or a byte taken from r's higher bits (2
    // in 4).
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      unsigned r = random();
      if (r % 4 == 0) bytes += static_cast<char>(pieces[(r >> 8) % sizeof(pieces)]);
      else if (r % 4 == 1) AppendUtf8(bytes, (r >> 8) % 0x110000);  // may hit surrogates: invalid
      else bytes += static_cast<char>(r >> 8);
    }
    // Only bytes to units to bytes has to give the input back. The units themselves are not
    // compared, because mixed valid and escaped input has no independent expected form here.
    std::u16string units = Utf8ToUtf16(bytes);
    std::string back = Utf16ToUtf8(units.data(), units.size());
    // The loop stops at the first mismatch, so one bad input does not fill the log.
    if (back != bytes) {
      ADD_FAILURE() << "round trip changed " << Hex(bytes) << "into " << Hex(back);
      return;
    }
  }
}

TEST(Utf, RandomValidTextDecodesToItsCodePoints) {
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    std::u16string expected;
    // Each draw picks one of four ranges with equal chance: [0,0x80), [0x80,0x800),
    // [0x800,0x10000) and [0x10000,0x110000). This covers every UTF-8 length up to U+10FFFF.
    const int length = static_cast<int>(random() % 16);
    for (int i = 0; i < length; ++i) {
      uint32_t cp;
      switch (random() % 4) {
        case 0: cp = random() % 0x80; break;
        case 1: cp = 0x80 + random() % 0x780; break;
        case 2: cp = 0x800 + random() % 0xF800; break;
        default: cp = 0x10000 + random() % 0x100000; break;
      }
      // Surrogates are skipped because the decoder escapes their encoded form as invalid. The
      // round simply ends up shorter.
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      AppendUtf8(bytes, cp);
      AppendUtf16(expected, cp);
    }
    // ASSERT ends the test at the first bad round and prints its bytes.
    ASSERT_EQ(Utf8ToUtf16(bytes), expected) << Hex(bytes);
    ASSERT_EQ(Utf16ToUtf8(expected.data(), expected.size()), bytes);
  }
}
