// The signature section of a checksum file: the signer's certificate, the signing time
// and a signature over the SHA-256 of every byte of the file before the section's first
// byte. It is the last section before the seal, so the seal covers it too. Payload,
// version 1 (integers little-endian):
//
//   offset  bytes  field
//   0       4      algorithm (SignatureAlgorithm)
//   4       8      signing time, FILETIME, UTC
//   12      4      n: length of the certificate
//   16      n      the signer's X.509 certificate, DER
//   16+n    4      m: length of the signature
//   20+n    m      the signature over the signed message
//
// The signed message binds the digest to the section's own fields: the marker
// "QSIGNATR", the version (4 bytes), the 32-byte digest, the signing time (8 bytes),
// the algorithm (4 bytes) and the SHA-256 of the certificate (32 bytes), 88 bytes in
// all; so no byte of the section but the signature itself can change unnoticed (a
// certificate with another subject and the same key among them). The engine makes no cryptography of
// its own beyond the digest: the caller signs the message and checks a signature with
// the system's cryptography against the certificate the section holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "checksumfile/ByteStreams.h"
#include "checksumfile/DigestTap.h"
#include "checksumfile/Sections.h"
#include "scan/FileOrigin.h"

namespace Quillet {

class State;

enum class SignatureAlgorithm : uint32_t {
  RsaPkcs1Sha256 = 1,  // RSA, PKCS#1 v1.5 padding, SHA-256
  RsaPssSha256 = 2,    // RSA, PSS padding (salt of the hash's length), SHA-256
  EcdsaSha256 = 3      // ECDSA with SHA-256, the signature as r and s (IEEE P1363)
};

constexpr uint32_t kSignatureVersion = 1;
constexpr size_t kSignedMessageBytes = 88;
// The longest signature a signer may make (RSA of 32768 bits).
constexpr size_t kMaxSignatureBytes = 4096;
// A signer that could not sign: the file is not written.
constexpr HRESULT kSigningFailed = HRESULT_FROM_WIN32(6000);  // ERROR_ENCRYPTION_FAILED

// Signs a file as it is written: the certificate, algorithm and time are known before,
// the signature is made once the bytes before the section are.
class Signer {
 public:
  virtual ~Signer() = default;
  // Fills p_aSignature (at most kMaxSignatureBytes) with the signature of the message;
  // false when it could not sign.
  virtual bool Sign(const uint8_t* p_pbMessage, size_t p_nBytes, std::vector<uint8_t>& p_aSignature) = 0;

  uint32_t ulAlgorithm = 0;
  uint64_t ullSignedAt = 0;
  std::vector<uint8_t> aCertificate;
};

// True for an algorithm this version knows.
bool IsSignatureAlgorithm(uint32_t p_ulAlgorithm);

// The message a signature of version 1 signs.
std::vector<uint8_t> SignedMessage(const uint8_t* p_pbDigest, uint64_t p_ullSignedAt, uint32_t p_ulAlgorithm,
                                   const std::vector<uint8_t>& p_aCertificate);

// What a writer does about a signature: sign the file with pSigner, or, with bCarry,
// write a loaded snapshot's signature again where the bytes before the section are
// the very bytes it covers (how a signed snapshot travels). Sealed files only.
struct stcWriteSignature {
  Signer* pSigner = nullptr;
  bool bCarry = false;
};

// True when writing needs the digest of the bytes before the section.
bool SignatureNeedsDigest(const State& p_state, const stcWriteSignature& p_options);

// Writes the signature section p_options ask for at the buffer's position, after every
// other section: p_pTap has seen every byte put (required where SignatureNeedsDigest).
// kSigningFailed when the signer could not sign.
HRESULT WriteSignatureSection(const State& p_state, OutputBuffer& p_out, DigestTap* p_pTap,
                              const stcWriteSignature& p_options);

// The section's reader (Sections.h): takes the signature into the snapshot's origin.
// A signature in an unsealed file, of a version this reader does not know, or whose
// payload is malformed (a length that does not add up, an unknown algorithm, an empty
// certificate or signature) refuses the file: a signature is never passed over.
HRESULT ReadSignatureSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state);

// Takes a version-1 payload of p_nBytes into p_origin, with p_pbDigest the digest of
// the bytes before the section; false when it is malformed.
bool ParseSignaturePayload(const uint8_t* p_pbPayload, size_t p_nBytes, const uint8_t* p_pbDigest,
                           FileOrigin& p_origin);

}  // namespace Quillet
