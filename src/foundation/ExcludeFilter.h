// The entries a scan leaves out: wildcard patterns (OWildcardPattern) matched against
// an entry's name, or against its path relative to the root when the pattern holds a
// separator. The walk asks while it reads a level, so an excluded entry never enters
// the snapshot and an excluded directory is never descended into.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/OWildcardPattern.h"

namespace Quillet {

class ExcludeFilter {
 public:
  // Adds one pattern; false, adding nothing, when pwsh would refuse it.
  bool Add(const char16_t* p_strPattern, uint32_t p_nLength);

  bool IsEmpty() const { return m_aNames.empty() && m_aPaths.empty(); }

  // p_strRelative is the entry's path relative to the root, p_nLength units long.
  bool Excludes(const char16_t* p_strRelative, uint32_t p_nLength) const;

 private:
  std::vector<OWildcardPattern> m_aNames;
  std::vector<OWildcardPattern> m_aPaths;
};

}  // namespace Quillet
