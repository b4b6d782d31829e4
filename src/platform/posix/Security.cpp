// Extended attributes through the path /proc/self/fd/<directory>/<name>: the l* calls
// take the directory's own descriptor for its path and do not follow the last
// component, so a link's own attributes are read, as the walk lists it.
#include "platform/Security.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/Descriptors.h"
#include "platform/posix/Errno.h"
#include "platform/posix/ExtendedAttributes.h"
#include "platform/posix/SysCalls.h"

namespace Quillet {

namespace {

void PutLength(std::vector<uint8_t>& p_out, size_t p_n) {
  for (int k = 0; k < 4; ++k) p_out.push_back(static_cast<uint8_t>(p_n >> (8 * k)));
}

}  // namespace

HRESULT ReadSecurity(const DirectoryHandle& p_directory, const char16_t* p_strName, SecurityData* p_pData) {
  p_pData->abCanonical.clear();
  p_pData->strOwner.clear();
  p_pData->strGroup.clear();
  if (!p_directory.IsOpen()) return E_FAIL;
  const std::string path =
      "/proc/self/fd/" + std::to_string(Posix::FdOf(p_directory.GetHandle())) + "/" + Posix::SystemPath(p_strName);
  std::vector<char> list;
  const int error =
      Posix::ReadSized(list, [&](char* p_p, size_t p_n) { return Sys::LListXattr(path.c_str(), p_p, p_n); });
  if (error != 0) return error == ENOTSUP ? S_OK : HResultFromErrno(error);
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    const size_t length = strnlen(list.data() + at, list.size() - at);
    if (length != 0) names.emplace_back(list.data() + at, length);
    at += length + 1;
  }
  std::sort(names.begin(), names.end());
  std::vector<char> value;
  for (const std::string& name : names) {
    const int got = Posix::ReadSized(
        value, [&](char* p_p, size_t p_n) { return Sys::LGetXattr(path.c_str(), name.c_str(), p_p, p_n); });
    // An attribute removed since the list was read is no longer there.
    if (got == ENODATA) continue;
    if (got != 0) return HResultFromErrno(got);
    PutLength(p_pData->abCanonical, name.size());
    p_pData->abCanonical.insert(p_pData->abCanonical.end(), name.begin(), name.end());
    PutLength(p_pData->abCanonical, value.size());
    p_pData->abCanonical.insert(p_pData->abCanonical.end(), value.begin(), value.end());
  }
  return S_OK;
}

}  // namespace Quillet
