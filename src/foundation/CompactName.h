// Names held in their smallest exact form: UTF-8 for every name that is valid UTF-16,
// the UTF-16 units as they are for one that is not (an unpaired surrogate has no
// UTF-8 form). Either way the name comes back unit for unit.
#pragma once

#include <cstdint>

namespace Quillet {

struct CompactNameForm {
  uint32_t nBytes;  // bytes the name takes
  bool bUtf16;      // held as UTF-16 units (native byte order)
};

// The form p_nUnits units at p_str take. A caller that knows the name is ASCII knows
// its form too: one byte a unit, {p_nUnits, false}.
CompactNameForm MeasureCompactName(const char16_t* p_str, uint32_t p_nUnits);

// Writes the name in the form MeasureCompactName gave; returns the byte after it.
uint8_t* PutCompactName(uint8_t* p_pOut, const char16_t* p_str, uint32_t p_nUnits, CompactNameForm p_form);

// Reads a name PutCompactName wrote, of p_form, into p_pOut, which has room for
// p_form.nBytes units (a name never has more units than bytes in either form);
// returns the units written, without a terminator.
uint32_t GetCompactName(const uint8_t* p_pIn, CompactNameForm p_form, char16_t* p_pOut);

}  // namespace Quillet
