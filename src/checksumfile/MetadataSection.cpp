#include "checksumfile/MetadataSection.h"

namespace Quillet {

void WriteMetadataSection(const State&, OutputBuffer&) {}

HRESULT ReadMetadataSection(InputBuffer& p_in, const stcSectionHead& p_head, State&) {
  return p_in.Pass(p_head.ullLength) ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

}  // namespace Quillet
