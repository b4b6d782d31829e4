// What an entry's security is made of, as the system keeps it, read without following
// a link. The scan keeps a digest of it (scan/SecurityDigest.h).
//
// Linux: every extended attribute the process can read (security.* such as
// capabilities and SELinux labels, system.posix_acl_access and _default, trusted.*,
// user.*), sorted by name, each as its name's byte count (4 bytes, little-endian), the
// name, its value's byte count and the value. An entry without attributes, or on a
// file system without them, gives no bytes.
// Windows: the DACL of the entry's security descriptor, and its owner and group SIDs
// as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

struct SecurityData {
  std::vector<uint8_t> abCanonical;  // the bytes the digest is made of
  std::u16string strOwner;           // the owner's SID text (Windows), else empty
  std::u16string strGroup;           // the group's SID text (Windows), else empty
};

// The security of p_strName in p_directory: S_OK with p_pData filled, or the status of
// the failure (the entry vanished, access refused).
HRESULT ReadSecurity(const DirectoryHandle& p_directory, const char16_t* p_strName, SecurityData* p_pData);

}  // namespace Quillet
