// What a snapshot read from a checksum file knows of that file: whether it was sealed,
// the SHA-256 of its bytes, and, for a signed file, its signature as the file holds it
// (checksumfile/SignatureSection.h). The engine only frames a signature; the caller
// checks it against the certificate with the system's cryptography.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace Quillet {

struct FileOrigin {
  bool bSealed = false;
  uint8_t abDigest[32] = {};  // SHA-256 of every byte of the file

  bool bSigned = false;
  uint32_t ulAlgorithm = 0;     // how the signature was made (SignatureAlgorithm)
  uint64_t ullSignedAt = 0;     // FILETIME, UTC
  std::vector<uint8_t> aCertificate;  // the signer's certificate, DER
  std::vector<uint8_t> aSignature;
  // SHA-256 of the bytes before the signature section, and the message that was
  // signed (it holds that digest).
  uint8_t abSignedDigest[32] = {};
  std::vector<uint8_t> aSignedMessage;
  // Whether the snapshot written again gives the very bytes the signature covers, so
  // the signature can travel with it: 0 not known yet, 1 yes, 2 no.
  mutable std::atomic<uint8_t> nReproduces{0};
};

}  // namespace Quillet
