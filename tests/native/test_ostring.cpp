// OString, OStringEx and the character functions: block sizes, direct buffer access,
// formatting capacities, moved-from strings, conversion and the entry-order comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/OString.h"

using namespace Quillet;

namespace {

// Built from pointer and length rather than by a terminator scan, so a NUL inside the text takes
// part in the comparison.
std::u16string Text(const OStringW& p_str) { return std::u16string(p_str.GetString(), p_str.GetLength()); }

}  // namespace

TEST(OString, ConstructorsMakeExactBlocks) {
  OStringW empty;
  OStringW other;
  EXPECT_EQ(empty.GetLength(), 0u);
  EXPECT_EQ(empty.GetCapacity(), 1u);
  EXPECT_EQ(empty.GetString()[0], 0);
  // Each empty string has its own one-unit block holding only the terminator, not a shared one.
  EXPECT_NE(empty.GetString(), other.GetString());

  OStringEx<char16_t> roomy;
  roomy = u"abc";
  roomy.GetBuffer(260);
  ASSERT_EQ(roomy.GetCapacity(), 260u);
  OStringW copy(roomy);
  EXPECT_EQ(Text(copy), u"abc");
  // Copying from a roomy OStringEx gives an exact block: 3 characters + 1 = 4, not 260.
  EXPECT_EQ(copy.GetCapacity(), 4u);

  OStringW assigned;
  assigned = roomy;
  EXPECT_EQ(assigned.GetCapacity(), 4u);
  assigned = u"longer text";
  EXPECT_EQ(assigned.GetCapacity(), 12u);

  struct Bounded {
    uint32_t bound;
    const char16_t* expected;
  };
  const Bounded bounded[] = {{0, u""}, {2, u"ab"}, {3, u"abc"}, {100, u"abc"}, {0xFFFFFFFFu, u"abc"}};
  // The bound caps the characters taken, and the copy also stops at the terminator, so bound 2
  // gives "ab" with capacity 3, and 0xFFFFFFFF gives "abc".
  for (const Bounded& b : bounded) {
    SCOPED_TRACE(b.bound);
    OStringW s(u"abc", b.bound);
    EXPECT_EQ(Text(s), b.expected);
    EXPECT_EQ(s.GetCapacity(), s.GetLength() + 1);
    EXPECT_EQ(s.GetString()[s.GetLength()], 0);
  }
}

TEST(OString, CopiesAreIndependent) {
  OStringW source(u"abc");
  OStringW copy(source);
  source = u"xyz";
  EXPECT_EQ(Text(copy), u"abc");
  EXPECT_NE(copy.GetString(), source.GetString());

  // A copy takes every character up to the length, a NUL written into the text too
  // (a stored path read straight into the block may hold one).
  OStringW withNul;
  char16_t* p = withNul.GetBuffer(6);
  std::copy_n(u"ab\0cd", 6, p);
  // The six units are "ab", NUL, "cd" and the terminator; ReleaseBuffer(5) sets the length
  // outright, where a scan for the terminator would stop at 2.
  withNul.ReleaseBuffer(5);
  OStringW constructed(withNul);
  OStringW assigned;
  assigned = withNul;
  for (const OStringW* s : {&constructed, &assigned}) {
    EXPECT_EQ(Text(*s), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(s->GetCapacity(), 6u);
  }
}

TEST(OString, MovedFromHoldsNoBlock) {
  OStringW source(u"abc");
  const char16_t* block = source.GetString();
  OStringW target(std::move(source));
  EXPECT_EQ(target.GetString(), block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(source.GetString()), 8u);

  // Move assignment takes the block over without copying; the source can be assigned
  // to again and destroyed.
  OStringW other(u"old");
  other = std::move(target);
  EXPECT_EQ(other.GetString(), block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(target.GetString()), 8u);
  target = u"again";
  EXPECT_EQ(Text(target), u"again");
  // A moved-from string can still be copy-assigned.
  source = other;
  EXPECT_EQ(Text(source), u"abc");
}

TEST(OString, GetBufferAndReleaseBuffer) {
  OStringEx<char16_t> s;
  s = u"abc";
  const char16_t* before = s.GetString();
  // Assigning to OStringEx gave an exact 4-unit block; requests of 2 and 4 fit in it and return it
  // unmoved.
  EXPECT_EQ(s.GetBuffer(2), before);
  EXPECT_EQ(s.GetBuffer(4), before);

  // A larger request grows the block to exactly 10 and keeps the text and its length of 3.
  char16_t* p = s.GetBuffer(10);
  EXPECT_EQ(s.GetCapacity(), 10u);
  EXPECT_EQ(s.GetLength(), 3u);
  EXPECT_EQ(Text(s), u"abc");

  p[0] = u'x';
  p[1] = u'y';
  p[2] = 0;
  // Without an argument the length is found by scanning for the terminator: 'x', 'y', then 0 gives
  // 2.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 2u);
  EXPECT_EQ(s.GetCapacity(), 10u);

  p = s.GetBuffer(10);
  for (int i = 0; i < 10; ++i) p[i] = u'z';
  // With a length given, the terminator is written at p[5]; p is still valid because the capacity
  // was already 10.
  s.ReleaseBuffer(5);
  EXPECT_EQ(Text(s), u"zzzzz");
  EXPECT_EQ(p[5], 0);

  // Without a terminator inside the block the length stops below the capacity.
  for (int i = 0; i < 10; ++i) p[i] = u'q';
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 9u);
  // The scan stops at capacity − 1, here 9, and writes the terminator into the last unit over a
  // 'q'.
  EXPECT_EQ(p[9], 0);

  // The way a stored path of k units (terminator included) is read.
  const std::u16string stored = u"/data/root";
  // "/data/root" is 10 units, so k is 11: GetBuffer(11) gives capacity 11 and the length is set to
  // 10.
  const uint32_t k = static_cast<uint32_t>(stored.size()) + 1;
  OStringW path;
  char16_t* q = path.GetBuffer(k);
  std::copy(stored.c_str(), stored.c_str() + k, q);
  path.ReleaseBuffer(k - 1);
  EXPECT_EQ(Text(path), stored);
  EXPECT_EQ(path.GetCapacity(), k);
}

TEST(OString, FormatCapacities) {
  OStringW s = OStringW::Build(u"%s\\%s", u"C:", u"x");
  EXPECT_EQ(Text(s), u"C:\\x");
  EXPECT_EQ(s.GetLength(), 4u);
  EXPECT_EQ(s.GetCapacity(), 5u);

  // Format on OStringW reallocates to the exact size each time: "0123456789" needs 11, then "7"
  // shrinks the block to 2.
  s.Format(u"%s", u"0123456789");
  EXPECT_EQ(s.GetCapacity(), 11u);
  s.Format(u"%i", 7);
  EXPECT_EQ(s.GetCapacity(), 2u);

  // OStringEx keeps a block that has room for the text and its terminator.
  struct Case {
    uint32_t capacity;
    uint32_t expected;
  };
  // "abcdefgh42" needs 11 units: blocks of 11 or more are kept as they are, and smaller ones (10,
  // 5, 1) are grown to exactly 11.
  const Case cases[] = {{260, 260}, {12, 12}, {11, 11}, {10, 11}, {5, 11}, {1, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    OStringEx<char16_t> ex;
    ex = u"";  // an exact block of capacity 1
    ex.GetBuffer(c.capacity);
    ASSERT_EQ(ex.GetCapacity(), c.capacity);
    ex.Format(u"%s%i", u"abcdefgh", 42);
    EXPECT_EQ(Text(ex), u"abcdefgh42");
    EXPECT_EQ(ex.GetLength(), 10u);
    EXPECT_EQ(ex.GetCapacity(), c.expected);
  }
  OStringEx<char16_t> fresh;
  EXPECT_EQ(fresh.GetCapacity(), 260u);
  EXPECT_EQ(fresh.GetLength(), 0u);
}

TEST(OString, FindLastDotAndDelete) {
  struct Dot {
    const char16_t* text;
    uint32_t expected;
  };
  // The index of the last '.' is returned, and 0xFFFFFFFF when there is none, the empty string
  // included.
  const Dot dots[] = {{u"a.b.c", 3}, {u"abc", 0xFFFFFFFFu}, {u"", 0xFFFFFFFFu}, {u".", 0}, {u"ab.", 2}};
  for (const Dot& d : dots) {
    SCOPED_TRACE(std::string(d.text, d.text + std::char_traits<char16_t>::length(d.text)));
    EXPECT_EQ(OStringW(d.text).FindLastDot(), d.expected);
  }

  struct Del {
    const char16_t* text;
    uint32_t index;
    const char16_t* expected;
  };
  const Del dels[] = {{u"abc", 1, u"ac"}, {u"abc", 0, u"bc"}, {u"abc", 2, u"ab"},
                      {u"abc", 3, u"abc"}, {u"abc", 5, u"abc"}, {u"", 0, u""}};
  for (const Del& d : dels) {
    SCOPED_TRACE(d.index);
    OStringEx<char16_t> s;
    s = d.text;
    uint32_t capacity = s.GetCapacity();
    // Delete removes the one unit at the index and returns the new length; an index at or past the
    // end leaves the text unchanged, and the block is never resized.
    EXPECT_EQ(s.Delete(d.index), std::char_traits<char16_t>::length(d.expected));
    EXPECT_EQ(Text(s), d.expected);
    EXPECT_EQ(s.GetString()[s.GetLength()], 0);
    EXPECT_EQ(s.GetCapacity(), capacity);
  }
}

TEST(OString, NarrowStringsBehaveTheSame) {
  OStringA a = OStringA::Build("%s/%s", "root", "name");
  EXPECT_STREQ(a, "root/name");
  // "root/name" is 9 bytes, so the exact block is 10.
  EXPECT_EQ(a.GetCapacity(), 10u);
  EXPECT_EQ(a.FindLastDot(), 0xFFFFFFFFu);
  OStringA b(a);
  b = "x.y";
  EXPECT_EQ(b.FindLastDot(), 1u);
  EXPECT_STREQ(a, "root/name");
}

TEST(OStringFunctions, ConvertToNarrow) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00C4pfel", "\xC3\x84pfel"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"a\xDCFFz", "a\xFFz"},  // an escaped raw byte becomes the byte again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    const uint32_t n = static_cast<uint32_t>(c.narrow.size());
    // ConversionLength gives the UTF-8 byte count without the terminator: 3 for U+20AC, 4 for the
    // surrogate pair.
    EXPECT_EQ(OStringFunctions::ConversionLength(c.wide.c_str()), n);
    std::vector<char> buffer(n + 2, '#');
    // Given n + 1 units the call writes n bytes and the terminator and returns n; the guard at n +
    // 1 must stay '#'.
    EXPECT_EQ(OStringFunctions::Convert(c.wide.c_str(), buffer.data(), n + 1), static_cast<int32_t>(n));
    EXPECT_EQ(std::string(buffer.data()), c.narrow);
    EXPECT_EQ(buffer[n + 1], '#');
    if (n != 0) {
      std::vector<char> small(n + 1, '#');
      // Room for only n units leaves no space for the terminator, so the call returns -1 and
      // writes nothing at small[n].
      EXPECT_EQ(OStringFunctions::Convert(c.wide.c_str(), small.data(), n), -1);
      EXPECT_EQ(small[n], '#');
    }
  }
}

TEST(OStringFunctions, LengthsCopiesAndSearches) {
  EXPECT_EQ(OStringFunctions::Length(u"abc"), 3u);
  EXPECT_EQ(OStringFunctions::BoundedLength(u"abc", 2), 2u);
  EXPECT_EQ(OStringFunctions::BoundedLength("abc", 9), 3u);
  char16_t dest[4] = {u'#', u'#', u'#', u'#'};
  // Copy writes exactly the count given and no terminator, so dest[2] keeps its '#'.
  EXPECT_EQ(OStringFunctions::Copy(dest, u"xy", 2), 2u);
  EXPECT_EQ(dest[2], u'#');
  char bytes[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(OStringFunctions::Copy(bytes, "xyz", 2, 77), 77u);
  EXPECT_EQ(bytes[2], '#');
  const char16_t* path = u"a\\b\\c";
  EXPECT_EQ(OStringFunctions::FindFirstBackslash(path), path + 1);
  EXPECT_EQ(OStringFunctions::FindFirstBackslash(u"abc"), nullptr);
  // FindLastCharacter points at the second backslash, index 3; both searches give nullptr when
  // nothing matches.
  EXPECT_EQ(OStringFunctions::FindLastCharacter(path, u'\\'), path + 3);
  EXPECT_EQ(OStringFunctions::FindLastCharacter("abc", 'x'), nullptr);
}

TEST(OStringFunctions, CompareGivesTheEntryOrder) {
  // Each list is in ascending order.
  const std::vector<std::vector<std::u16string>> orders = {
      {u"_x", u"a", u"B", u"Z", u"~x"},
      {u"A1", u"a10", u"a2"},
      {u"zz", u"\u00C4b"},
      {u"ab", u"abc", u"ABD"},
      {u"", u"\x01"},
      {u"Z\uFFFF", u"\xD800"},
  };
  for (const auto& order : orders) {
    for (size_t i = 0; i < order.size(); ++i) {
      for (size_t j = 0; j < order.size(); ++j) {
        SCOPED_TRACE(testing::Message() << "order " << &order - &orders[0] << ": " << i << " vs " << j);
        int r = _wcsicmp(order[i].c_str(), order[j].c_str());
        // Every ordered pair is compared and the sign reduced to -1, 0 or 1, which must match the
        // index order. The first list shows letters fold to lowercase, since '_' (0x5F) sorts
        // below 'a' (0x61) though it lies above 'A' (0x41). "a10" before "a2" shows digits compare
        // one character at a time.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, i < j ? -1 : i > j ? 1 : 0);
      }
    }
  }
  EXPECT_EQ(_wcsicmp(u"Hello World", u"hELLO wORLD"), 0);
  EXPECT_NE(_wcsicmp(u"\u00C4", u"\u00E4"), 0);  // only ASCII letters fold
}
