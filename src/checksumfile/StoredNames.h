// A checksum file keeps root paths and names with "\" between their components, as
// Windows names them, so a file stored on one system loads on the other. The POSIX
// engine writes its "/" as "\", and a "\" inside a POSIX name (an ordinary byte there)
// as the lone surrogate U+DC5C, which decoding a name never yields; reading turns both
// back. A "/" in a file (as POSIX files had before) reads as the separator on either
// system. On Windows storing changes nothing.
#pragma once

#include <cstdint>

namespace Quillet {

// The unit a "\" inside a POSIX name takes in the file.
constexpr char16_t kStoredBackslash = 0xDC5C;

// True when storing changes names on this system (the caller then stores a copy).
bool StoringChangesNames();
// The stored form of p_nUnits units, in place.
void ToStoredName(char16_t* p_str, uint32_t p_nUnits);
// The system's form of a stored name of p_nUnits units, in place; in the same pass,
// whether none of the units is NUL (a stored name holds none). The units are
// converted either way.
bool FromStoredNameWithoutNul(char16_t* p_str, uint32_t p_nUnits);

}  // namespace Quillet
