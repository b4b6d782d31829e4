// libFuzzer target: the checksum-file reader over arbitrary bytes.
#include <cstdlib>

#include "ReaderProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize) {
  if (!QuilletFuzz::ReaderKeepsItsProperty(p_pData, p_nSize)) std::abort();
  return 0;
}
