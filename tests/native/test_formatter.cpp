// The printf-style formatter: every conversion the system's formats use, arguments
// never read as formats, and the counting pass agreeing with the written text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Formatter.h"

using namespace Quillet;

namespace {

// Formats twice (counting, then writing into a buffer with a guard behind the text)
// and checks that both passes agree.
template <typename T>
std::basic_string<T> Format(const T* p_strFormat, ...) {
  va_list args, copy;
  va_start(args, p_strFormat);
  // The counting pass consumes a va_list, so it gets a copy and the writing pass still reads the
  // arguments from the start.
  va_copy(copy, args);
  uint32_t counted = FormatV<T>(nullptr, p_strFormat, copy);
  va_end(copy);
  // The buffer holds the counted characters, the terminator and one guard: the checks require the
  // terminator at index counted and the guard still '#', so the count excludes the terminator.
  std::vector<T> buffer(counted + 2, T('#'));
  uint32_t written = FormatV<T>(buffer.data(), p_strFormat, args);
  va_end(args);
  EXPECT_EQ(counted, written);
  EXPECT_EQ(buffer[counted], T(0));
  EXPECT_EQ(buffer[counted + 1], T('#'));
  return std::basic_string<T>(buffer.data(), written);
}

}  // namespace

TEST(Formatter, WideConversions) {
  struct Case {
    std::u16string actual;
    std::u16string expected;
  };
  // Arguments are copied as text and never scanned for %. An unknown conversion such as %q and a
  // trailing lone % are kept as written, and unpaired surrogates pass through unchanged.
  const Case cases[] = {
      {Format(u"%s\\%s", u"C:", u"x"), u"C:\\x"},
      {Format(u"[%s]", u"100% {0} %s %i"), u"[100% {0} %s %i]"},
      {Format(u"%s", u""), u""},
      {Format(u"%i|%d", -42, 17), u"-42|17"},
      {Format(u"%i", INT32_MIN), u"-2147483648"},
      {Format(u"%i", INT32_MAX), u"2147483647"},
      {Format(u"%x", 0xDEADBEEFu), u"deadbeef"},
      {Format(u"%x", 0u), u"0"},
      {Format(u"%08x", 0x1Fu), u"0000001f"},
      {Format(u"%08x", 0x123456789ABull & 0xFFFFFFFFu), u"456789ab"},
      {Format(u"%I64i", INT64_MIN), u"-9223372036854775808"},
      {Format(u"%I64i", static_cast<int64_t>(1234567890123)), u"1234567890123"},
      {Format(u"%I64x", 0xFEDCBA9876543210ull), u"fedcba9876543210"},
      {Format(u"100%%"), u"100%"},
      {Format(u"%5i|%05i", 42, -42), u"   42|-0042"},
      {Format(u"%q%"), u"%q%"},
      {Format(u"\u00C4%s\xD83D\xDE00", u"\xDCFF"), u"\u00C4\xDCFF\xD83D\xDE00"},
      {Format(u"%s=%I64i, %s=%x", u"a", static_cast<int64_t>(-1), u"b", 255u), u"a=-1, b=ff"},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].actual, cases[i].expected);
  }
}

TEST(Formatter, NarrowConversionsAndCount) {
  EXPECT_EQ(Format("%s/%s %i %08x %I64x %%", "a", "b%s", -1, 10u, 0x100000000ull), "a/b%s -1 0000000a 100000000 %");
  // u"abc-12345" is 3 + 1 + 5 = 9 characters, counted without the terminator.
  EXPECT_EQ(FormatCount<char16_t>(u"%s-%i", u"abc", 12345), 9u);
  // "-5" is two characters.
  EXPECT_EQ(FormatCount<char>("%I64i", static_cast<int64_t>(-5)), 2u);
}
