// The security digest a scan keeps of an entry with -Security: the SHA-256 of what the
// system keeps of its security (platform/Security.h), as sha256sum would print it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

// Writes the digest of p_strName in p_directory into p_pbDigest (kSecurityDigestBytes),
// and its owner's and group's SID text into p_pstrOwner and p_pstrGroup (empty where
// the system has none: every system but Windows); false when the system did not give
// the entry's security.
bool ReadSecurityDigest(const DirectoryHandle& p_directory, const char16_t* p_strName, uint8_t* p_pbDigest,
                        std::u16string* p_pstrOwner, std::u16string* p_pstrGroup);

}  // namespace Quillet
