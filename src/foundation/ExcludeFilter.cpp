/*
 * Sorts each parsed pattern by whether it contains a separator. Path patterns are matched against
 * the whole relative path; name patterns only against the part after its last separator.
 */
#include "foundation/ExcludeFilter.h"

#include "platform/PlatformConfig.h"

namespace Quillet {

bool ExcludeFilter::Add(const char16_t* p_strPattern, uint32_t p_nLength) {
  OWildcardPattern pattern;
  if (!pattern.Parse(p_strPattern, p_nLength)) return false;
  bool hasSeparator = false;
  for (uint32_t k = 0; k < p_nLength && !hasSeparator; ++k) hasSeparator = p_strPattern[k] == kPathSeparator;
  (hasSeparator ? m_aPaths : m_aNames).push_back(std::move(pattern));
  return true;
}

bool ExcludeFilter::Excludes(const char16_t* p_strRelative, uint32_t p_nLength) const {
  for (const OWildcardPattern& pattern : m_aPaths)
    if (pattern.IsMatch(p_strRelative, p_nLength)) return true;
  if (m_aNames.empty()) return false;
  uint32_t name = p_nLength;
  while (name > 0 && p_strRelative[name - 1] != kPathSeparator) --name;
  for (const OWildcardPattern& pattern : m_aNames)
    if (pattern.IsMatch(p_strRelative + name, p_nLength - name)) return true;
  return false;
}

}  // namespace Quillet
