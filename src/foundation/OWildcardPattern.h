// A wildcard pattern with PowerShell's rules: '*' matches any run of units, '?' one
// unit, '[...]' one unit out of a set of units and ranges ("[a-c_]"), and '`' makes
// the next unit literal, inside brackets too. A ']' right after the opening '[' is a
// member of the set; there is no negation. A '`' at the very end is a literal '`',
// except that the pattern "`" alone matches the empty text only.
//
// Matching ignores case the way pwsh does for -Exclude: both sides are lowered unit by
// unit (CaseMapping), and a set also admits the upper-case form of the unit.
#pragma once

#include <cstdint>
#include <vector>

namespace Quillet {

class OWildcardPattern {
 public:
  // False when pwsh refuses the pattern: a '[' that is never closed, or a range whose
  // first unit is above its last or whose last unit is '['.
  bool Parse(const char16_t* p_strPattern, uint32_t p_nLength);

  bool IsMatch(const char16_t* p_str, uint32_t p_nLength) const;

 private:
  enum class Kind : uint8_t { Literal, Any, Star, Set };
  struct Element {
    Kind kind;
    char16_t c;          // Literal: the lowered unit
    uint32_t nFirst;     // Set: its ranges in m_aRanges
    uint32_t nCount;
  };
  struct Range {
    char16_t cFirst;
    char16_t cLast;
  };

  bool ParseSet(const std::vector<char16_t>& p_aContent, const std::vector<uint8_t>& p_abDash);
  bool Matches(const Element& p_element, char16_t p_cLowered) const;

  std::vector<Element> m_aElements;
  std::vector<Range> m_aRanges;
};

}  // namespace Quillet
