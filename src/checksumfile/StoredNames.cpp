#include "checksumfile/StoredNames.h"

#include "platform/PlatformConfig.h"

namespace Quillet {

bool StoringChangesNames() { return kPathSeparator != u'\\'; }

void ToStoredName(char16_t* p_str, uint32_t p_nUnits) {
  if (!StoringChangesNames()) return;
  // Without branches, as FromStoredNameWithoutNul.
  for (uint32_t k = 0; k < p_nUnits; ++k) {
    const char16_t c = p_str[k];
    const char16_t separated = c == kPathSeparator ? u'\\' : c;
    p_str[k] = c == u'\\' ? kStoredBackslash : separated;
  }
}

bool FromStoredNameWithoutNul(char16_t* p_str, uint32_t p_nUnits) {
  // Without branches, so that the loop runs over many units at once: names are
  // stored and read by the million.
  const char16_t stored = StoringChangesNames() ? kStoredBackslash : u'\\';
  char16_t nul = 0;
  for (uint32_t k = 0; k < p_nUnits; ++k) {
    const char16_t c = p_str[k];
    nul |= c == 0;
    const char16_t separated = (c == u'\\') | (c == u'/') ? kPathSeparator : c;
    p_str[k] = c == stored ? u'\\' : separated;
  }
  return nul == 0;
}

}  // namespace Quillet
