// The wildcard matcher against what pwsh's WildcardPattern (IgnoreCase) answers for the
// same pattern and text; the module tests hold the engine to pwsh itself on a table.
#include <gtest/gtest.h>

#include <string>

#include "foundation/CaseMapping.h"
#include "foundation/OWildcardPattern.h"

using namespace Quillet;

namespace {

// Refused means Parse rejects the pattern, so IsMatch is never called for that row.
enum Outcome { No, Yes, Refused };

// One row of the table: a pattern, a text and the answer expected for the pair.
struct Row {
  const char16_t* strPattern;
  const char16_t* strText;
  Outcome outcome;
};

// Cuts text down to ASCII for the trace. Every unit at or above 0x80 prints as '?', so the traces
// of non-ASCII rows can look alike.
std::string Narrow(const std::u16string& p_s) {
  std::string out;
  for (char16_t c : p_s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

TEST(WildcardPattern, AnswersAsPwsh) {
  // The rows cover plain wildcards, bracket sets and ranges, backquote escapes, case beyond ASCII,
  // and patterns that must be rejected. Case is ignored throughout, so "[A-C]" matches "b". A set
  // opened by "!" negates, but "^" is an ordinary member.
  const Row rows[] = {
      {u"", u"", Yes},
      {u"", u"a", No},
      {u"*", u"", Yes},
      {u"?", u"", No},
      {u"a*", u"ABC", Yes},
      {u"*.o", u"main.O", Yes},
      {u"*.o", u"main.obj", No},
      {u"a*b*c", u"aXbYbZc", Yes},
      {u"a*b*c", u"aXbYbZ", No},
      {u"*a*a*a*", u"aaa", Yes},
      {u"??", u"abc", No},
      {u"obj", u"OBJ", Yes},
      // sets and ranges
      {u"[abc]", u"B", Yes},
      {u"[A-C]", u"b", Yes},
      {u"[a-c]x", u"dx", No},
      {u"[]a]", u"]", Yes},
      {u"[]]", u"]", Yes},
      {u"[]]", u"x", No},
      {u"[a-]", u"-", Yes},
      {u"[-a]", u"-", Yes},
      {u"[!a]", u"b", No},
      {u"[^a]", u"^", Yes},
      {u"[a-c-e]", u"d", No},
      {u"[a-c-e]", u"-", Yes},
      {u"[a-c-e]", u"e", Yes},
      {u"[*]", u"x", No},
      {u"[?]", u"?", Yes},
      {u"[[]a", u"[a", Yes},
      {u"[\\]", u"\\", Yes},
      {u"a]", u"a]", Yes},
      // escapes
      {u"`*", u"*", Yes},
      {u"`*", u"x", No},
      {u"a`[b", u"a[b", Yes},
      {u"`a", u"a", Yes},
      {u"[a`]]", u"]", Yes},
      {u"[``]", u"`", Yes},
      {u"x[a`-c]", u"x-", Yes},
      {u"x[a`-c]", u"xb", No},
      {u"a`", u"a`", Yes},
      {u"a`", u"a", No},
      {u"*`", u"ab`", Yes},
      {u"``", u"`", Yes},
      {u"`", u"`", No},
      {u"`", u"", Yes},
      // case beyond ASCII
      {u"\u00e4*", u"\u00c4nderung", Yes},
      {u"[\u00e4]", u"\u00c4", Yes},
      {u"[\u00e0-\u00e4]", u"\u00c2", Yes},
      {u"[a-z]", u"\u212a", Yes},  // KELVIN SIGN lowers to k
      {u"\u01c5*", u"\u01c4x", Yes},
      // refused
      {u"[abc", u"a", Refused},
      {u"[]", u"a", Refused},
      {u"a[", u"a[", Refused},
      {u"[`", u"`", Refused},
      {u"[z-a]", u"m", Refused},
      {u"[a-\\]", u"b", Refused},
      {u"[!-[]", u"!", Refused},
  };
  // Copies pattern and text into strings so that their lengths come from size(), because the
  // matcher takes a pointer and a unit count.
  for (const Row& row : rows) {
    const std::u16string pattern(row.strPattern), text(row.strText);
    SCOPED_TRACE(Narrow(pattern) + " ~ " + Narrow(text));
    OWildcardPattern w;
    const bool parsed = w.Parse(pattern.data(), static_cast<uint32_t>(pattern.size()));
    // Every pattern not marked Refused must parse, and then it must match exactly when the row
    // says Yes.
    EXPECT_EQ(parsed, row.outcome != Refused);
    if (parsed) {
      EXPECT_EQ(w.IsMatch(text.data(), static_cast<uint32_t>(text.size())), row.outcome == Yes);
    }
  }
}

// Each unit is mapped alone, without context. U+00DF and U+0131 keep their value both ways, U+03C2
// lowers to itself but uppers to U+03A3, and the lone high surrogate 0xD801 passes through
// unchanged.
TEST(CaseMapping, MapsSingleUnitsLikeTheInvariantCulture) {
  struct Pair {
    char16_t c, lower, upper;
  } pairs[] = {
      {u'A', u'a', u'A'},         {u'z', u'z', u'Z'},          {u'_', u'_', u'_'},
      {u'\u00c4', u'\u00e4', u'\u00c4'}, {u'\u00ff', u'\u00ff', u'\u0178'}, {u'\u0100', u'\u0101', u'\u0100'},
      {u'\u0101', u'\u0101', u'\u0100'}, {u'\u0131', u'\u0131', u'\u0131'}, {u'\u03c2', u'\u03c2', u'\u03a3'},
      {u'\u212a', u'k', u'\u212a'},      {u'\u01c5', u'\u01c6', u'\u01c4'}, {u'\uff21', u'\uff41', u'\uff21'},
      {char16_t(0xd801), char16_t(0xd801), char16_t(0xd801)}, {u'\u00df', u'\u00df', u'\u00df'},
  };
  for (const Pair& p : pairs) {
    // The trace shows the unit as a number, since it may not be printable.
    SCOPED_TRACE(static_cast<int>(p.c));
    EXPECT_EQ(ToLowerUnit(p.c), p.lower);
    EXPECT_EQ(ToUpperUnit(p.c), p.upper);
  }
}
