#include "checksumfile/StoredNames.h"

#include "platform/PlatformConfig.h"

namespace Quillet {

bool StoringChangesNames() { return kPathSeparator != u'\\'; }

void ToStoredName(char16_t* p_str, uint32_t p_nUnits) {
  if (!StoringChangesNames()) return;
  for (uint32_t k = 0; k < p_nUnits; ++k) {
    if (p_str[k] == u'\\')
      p_str[k] = kStoredBackslash;
    else if (p_str[k] == kPathSeparator)
      p_str[k] = u'\\';
  }
}

void FromStoredName(char16_t* p_str, uint32_t p_nUnits) {
  for (uint32_t k = 0; k < p_nUnits; ++k) {
    if (p_str[k] == u'\\' || p_str[k] == u'/')
      p_str[k] = kPathSeparator;
    else if (p_str[k] == kStoredBackslash && StoringChangesNames())
      p_str[k] = u'\\';
  }
}

}  // namespace Quillet
