// An entry's security on Windows is not read yet: the scan records no digest for it.
#include "platform/Security.h"

namespace Quillet {

HRESULT ReadSecurity(const DirectoryHandle&, const char16_t*, SecurityData* p_pData) {
  p_pData->abCanonical.clear();
  p_pData->strOwner.clear();
  p_pData->strGroup.clear();
  return E_FAIL;
}

}  // namespace Quillet
