// Case mappings of single UTF-16 units over the whole Basic Multilingual Plane,
// independent of the process locale. A unit without a mapping (a surrogate among
// them) maps to itself.
#pragma once

#include <cstdint>

namespace Quillet {

char16_t ToLowerUnit(char16_t p_c);
char16_t ToUpperUnit(char16_t p_c);

}  // namespace Quillet
