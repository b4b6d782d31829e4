/*
 * Compiles a wildcard pattern with '*', '?', bracket sets and a backtick escape into elements and
 * ranges, then matches UTF-16 text against them without regard to case. A failed Parse returns
 * false and leaves whatever elements it had built so far.
 */
#include "foundation/OWildcardPattern.h"

#include <cstddef>
#include <cstdint>

#include "foundation/CaseMapping.h"

namespace Quillet {

namespace {

constexpr char16_t kEscape = u'`';

}  // namespace

bool OWildcardPattern::Parse(const char16_t* p_strPattern, uint32_t p_nLength) {
  m_aElements.clear();
  m_aRanges.clear();
  // The units of an open bracket, and which of them are an unescaped '-'.
  std::vector<char16_t> content;
  std::vector<uint8_t> dash;
  bool inSet = false;
  bool setJustOpened = false;
  bool escaped = false;
  for (uint32_t k = 0; k < p_nLength; ++k) {
    const char16_t c = p_strPattern[k];
    if (inSet) {
      // A ']' right after '[' is a member, so "[]]" is the set holding ']'.
      if (c == u']' && !setJustOpened && !escaped) {
        inSet = false;
        if (!ParseSet(content, dash)) return false;
      } else if (c != kEscape || escaped) {
        content.push_back(c);
        dash.push_back(c == u'-' && !escaped);
      }
      setJustOpened = false;
    } else if (c == u'*' && !escaped) {
      m_aElements.push_back({Kind::Star, 0, 0, 0});
    } else if (c == u'?' && !escaped) {
      m_aElements.push_back({Kind::Any, 0, 0, 0});
    } else if (c == u'[' && !escaped) {
      inSet = true;
      setJustOpened = true;
      content.clear();
      dash.clear();
    } else if (c != kEscape || escaped) {
      // Literals are stored lowered, like the text units that Matches receives.
      m_aElements.push_back({Kind::Literal, ToLowerUnit(c), 0, 0});
    }
    // A backtick escapes only the next unit: in "``" the second one is a literal.
    escaped = c == kEscape && !escaped;
  }
  // An unclosed bracket rejects the pattern.
  if (inSet) return false;
  if (escaped && !(p_nLength == 1 && p_strPattern[0] == kEscape))
    m_aElements.push_back({Kind::Literal, kEscape, 0, 0});
  return true;
}

// A set's content: "x-y" (with an unescaped '-') is a range, every other unit a member.
bool OWildcardPattern::ParseSet(const std::vector<char16_t>& p_aContent, const std::vector<uint8_t>& p_abDash) {
  Element set{Kind::Set, 0, static_cast<uint32_t>(m_aRanges.size()), 0};
  const std::size_t n = p_aContent.size();
  for (std::size_t i = 0; i < n;) {
    if (i + 2 < n && p_abDash[i + 1]) {
      const char16_t first = p_aContent[i];
      const char16_t last = p_aContent[i + 2];
      // Example "[a-c-e]": a-c is a range, then '-' and 'e' are members, since no unit follows
      // them to form a second range.
      if (first > last || last == u'[') return false;
      m_aRanges.push_back({first, last});
      i += 3;
    } else {
      m_aRanges.push_back({p_aContent[i], p_aContent[i]});
      ++i;
    }
  }
  set.nCount = static_cast<uint32_t>(m_aRanges.size()) - set.nFirst;
  m_aElements.push_back(set);
  return true;
}

bool OWildcardPattern::Matches(const Element& p_element, char16_t p_cLowered) const {
  switch (p_element.kind) {
    case Kind::Literal:
      return p_element.c == p_cLowered;
    case Kind::Any:
      return true;
    case Kind::Set: {
      // Ranges keep their case, so the text unit is tried both lowered and upper: "[A-Z]" admits
      // 'a'.
      const char16_t upper = ToUpperUnit(p_cLowered);
      for (uint32_t k = p_element.nFirst; k < p_element.nFirst + p_element.nCount; ++k) {
        const Range& r = m_aRanges[k];
        if ((p_cLowered >= r.cFirst && p_cLowered <= r.cLast) || (upper >= r.cFirst && upper <= r.cLast)) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// Every element but '*' takes exactly one unit, so a '*' only ever needs to retry from
// the latest one: on a mismatch it takes one unit more and the match resumes after it.
bool OWildcardPattern::IsMatch(const char16_t* p_str, uint32_t p_nLength) const {
  const std::size_t n = m_aElements.size();
  std::size_t p = 0;
  uint32_t s = 0;
  std::size_t star = SIZE_MAX;
  uint32_t starText = 0;
  while (s < p_nLength) {
    if (p < n && m_aElements[p].kind == Kind::Star) {
      star = p++;
      starText = s;
    } else if (p < n && Matches(m_aElements[p], ToLowerUnit(p_str[s]))) {
      ++p;
      ++s;
    } else if (star != SIZE_MAX) {
      // Example "*.c" on "a.c.c": ".c" first matches at 1, but '.' remains. The star then takes
      // one more unit and retries from 2, and finally matches at 3.
      p = star + 1;
      s = ++starText;
    } else {
      return false;
    }
  }
  while (p < n && m_aElements[p].kind == Kind::Star) ++p;
  return p == n;
}

}  // namespace Quillet
