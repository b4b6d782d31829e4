/*
 * Reads an entry's security data relative to its open directory, hashes the canonical bytes with
 * SHA-256 into a 32-byte digest, and hands back the owner and group strings.
 */
#include "scan/SecurityDigest.h"

#include <utility>

#include "hash/SHA256.h"
#include "platform/Security.h"

namespace Quillet {

bool ReadSecurityDigest(const DirectoryHandle& p_directory, const char16_t* p_strName, uint8_t* p_pbDigest,
                        std::u16string* p_pstrOwner, std::u16string* p_pstrGroup) {
  SecurityData data;
  // On failure the digest and both strings are left untouched.
  if (ReadSecurity(p_directory, p_strName, &data) != S_OK) return false;
  CHashSHA256 sha;
  sha.BeginData();
  sha.ProcessData(data.abCanonical.data(), data.abCanonical.size());
  sha.EndData();
  // Each of the eight state words is stored high byte first, so word k fills bytes 4k to 4k+3.
  for (uint32_t k = 0; k < 8; ++k)
    for (uint32_t b = 0; b < 4; ++b) p_pbDigest[4 * k + b] = static_cast<uint8_t>(sha.m_aulState[k] >> (24 - 8 * b));
  *p_pstrOwner = std::move(data.strOwner);
  *p_pstrGroup = std::move(data.strGroup);
  return true;
}

}  // namespace Quillet
