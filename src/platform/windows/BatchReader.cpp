#include "platform/BatchReader.h"

namespace Quillet {

// Windows opens and reads each file with its own calls: every file is left to the
// ordinary reading.
struct BatchReader::Ring {};

BatchReader::BatchReader() = default;

BatchReader::~BatchReader() = default;

bool BatchReader::IsAvailable() const { return false; }

void BatchReader::Read(stcFile* p_aFiles, size_t p_nCount) {
  for (size_t k = 0; k < p_nCount; ++k) p_aFiles[k].bRead = false;
}

}  // namespace Quillet
