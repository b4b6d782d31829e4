// An entry's security on Windows, read through a handle opened for READ_CONTROL
// without following a reparse point (a link's own descriptor, as the walk lists it):
// the canonical bytes are the self-relative security descriptor the system gives for
// the DACL alone (no owner, group or SACL in it: its control word says whether the
// DACL is present, protected and inherited), and owner and group are SID text.
#include "platform/Security.h"

#include <string>
#include <vector>

#include "platform/windows/DirectoryPaths.h"
#include "platform/windows/LongPaths.h"
#include "platform/windows/Win32.h"

#include <sddl.h>

namespace Quillet {

using namespace Win32;

namespace {

// The self-relative descriptor of p_hEntry holding what p_info asks for, in p_buffer.
HRESULT ReadDescriptor(HANDLE p_hEntry, SECURITY_INFORMATION p_info, std::vector<uint8_t>& p_buffer) {
  p_buffer.resize(256);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD needed = 0;
    if (::GetKernelObjectSecurity(p_hEntry, p_info, p_buffer.data(), static_cast<DWORD>(p_buffer.size()), &needed)) {
      p_buffer.resize(::GetSecurityDescriptorLength(p_buffer.data()));
      return S_OK;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= p_buffer.size()) return LastErrorStatus();
    p_buffer.resize(needed);
  }
  return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

// The text of p_sid (S-1-5-21-...) into p_str; a descriptor without that SID leaves it
// empty.
HRESULT SidText(PSID p_sid, std::u16string& p_str) {
  p_str.clear();
  if (p_sid == nullptr) return S_OK;
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(p_sid, &text)) return LastErrorStatus();
  p_str.assign(FromWide(text));
  ::LocalFree(text);
  return S_OK;
}

}  // namespace

HRESULT ReadSecurity(const DirectoryHandle& p_directory, const char16_t* p_strName, SecurityData* p_pData) {
  p_pData->abCanonical.clear();
  p_pData->strOwner.clear();
  p_pData->strGroup.clear();
  if (!p_directory.IsOpen()) return E_FAIL;
  ScopedHandle entry(::CreateFileW(JoinPath(DirectoryHandleAccess::PathOf(p_directory), p_strName).c_str(),
                                   READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (entry.Get() == INVALID_HANDLE_VALUE) return LastErrorStatus();
  HRESULT hr = ReadDescriptor(entry.Get(), DACL_SECURITY_INFORMATION, p_pData->abCanonical);
  if (hr != S_OK) return hr;
  std::vector<uint8_t> owners;
  hr = ReadDescriptor(entry.Get(), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owners);
  if (hr != S_OK) return hr;
  PSID owner = nullptr;
  PSID group = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(owners.data(), &owner, &defaulted) ||
      !::GetSecurityDescriptorGroup(owners.data(), &group, &defaulted))
    return LastErrorStatus();
  hr = SidText(owner, p_pData->strOwner);
  return hr != S_OK ? hr : SidText(group, p_pData->strGroup);
}

}  // namespace Quillet
