/*
 * Writes and reads the signature section. A writer either signs the digest of the bytes before the
 * section through a Signer, or writes a loaded signature again when that digest matches the one it
 * covers, keeping the comparison's result in the origin's nReproduces. A reader digests the bytes
 * before the section's offset, and ParseSignaturePayload checks the lengths and the algorithm and
 * then fills the FileOrigin. Both sides build the same bytes through SignedMessage.
 */
#include "checksumfile/SignatureSection.h"

#include <cstring>

#include "scan/State.h"

namespace Quillet {

namespace {

// Appends the low p_nBytes bytes of p_ull, least significant first: 0x0201 with 2 bytes gives 01
// 02.
void Append(std::vector<uint8_t>& p_a, uint64_t p_ull, int p_nBytes) {
  for (int k = 0; k < p_nBytes; ++k) p_a.push_back(static_cast<uint8_t>(p_ull >> (8 * k)));
}

// Reads p_nBytes little-endian bytes and moves p_pb past them; the caller must have checked they
// exist. 01 02 gives 0x0201.
uint64_t Take(const uint8_t*& p_pb, int p_nBytes) {
  uint64_t value = 0;
  for (int k = p_nBytes - 1; k >= 0; --k) value = (value << 8) | p_pb[k];
  p_pb += p_nBytes;
  return value;
}

constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

void PutSection(OutputBuffer& p_out, uint32_t p_ulAlgorithm, uint64_t p_ullSignedAt,
                const std::vector<uint8_t>& p_aCertificate, const std::vector<uint8_t>& p_aSignature) {
  // The payload is 16 fixed bytes, the certificate, 4 more bytes and the signature: a 1000-byte
  // certificate and a 256-byte signature give 1276.
  PutSectionHead(p_out, SectionKind::Signature, kSignatureVersion,
                 4 + 8 + 4 + p_aCertificate.size() + 4 + p_aSignature.size());
  std::vector<uint8_t> head;
  Append(head, p_ulAlgorithm, 4);
  Append(head, p_ullSignedAt, 8);
  Append(head, p_aCertificate.size(), 4);
  p_out.Put(head.data(), head.size());
  p_out.Put(p_aCertificate.data(), p_aCertificate.size());
  p_out.PutUInt32(static_cast<uint32_t>(p_aSignature.size()));
  p_out.Put(p_aSignature.data(), p_aSignature.size());
}

}  // namespace

bool IsSignatureAlgorithm(uint32_t p_ulAlgorithm) { return p_ulAlgorithm >= 1 && p_ulAlgorithm <= 3; }

std::vector<uint8_t> SignedMessage(const uint8_t* p_pbDigest, uint64_t p_ullSignedAt, uint32_t p_ulAlgorithm,
                                   const std::vector<uint8_t>& p_aCertificate) {
  const uint8_t* marker = SectionMarker(SectionKind::Signature);
  std::vector<uint8_t> message(marker, marker + kSectionMarkerBytes);
  Append(message, kSignatureVersion, 4);
  message.insert(message.end(), p_pbDigest, p_pbDigest + kDigestBytes);
  Append(message, p_ullSignedAt, 8);
  Append(message, p_ulAlgorithm, 4);
  // The certificate enters the message only as its digest, written into the last kDigestBytes of
  // the enlarged vector.
  DigestTap certificate(DigestTap::Inline);
  certificate.Add(p_aCertificate.data(), p_aCertificate.size());
  message.resize(message.size() + kDigestBytes);
  certificate.Current(message.data() + message.size() - kDigestBytes);
  return message;
}

namespace {

// The loaded signature p_state could carry, or null.
const FileOrigin* Carried(const State& p_state, const stcWriteSignature& p_options) {
  const FileOrigin* origin = p_state.m_pOrigin.get();
  return p_options.bCarry && p_options.pSigner == nullptr && origin != nullptr && origin->bSigned ? origin : nullptr;
}

}  // namespace

// Only the signer path, or a carried signature whose comparison is not yet known (nReproduces 0),
// needs the tap's digest; once the answer is known, later writes skip it.
bool SignatureNeedsDigest(const State& p_state, const stcWriteSignature& p_options) {
  if (p_options.pSigner != nullptr) return true;
  const FileOrigin* carried = Carried(p_state, p_options);
  return carried != nullptr && carried->nReproduces.load(std::memory_order_relaxed) == 0;
}

HRESULT WriteSignatureSection(const State& p_state, OutputBuffer& p_out, DigestTap* p_pTap,
                              const stcWriteSignature& p_options) {
  uint8_t digest[kDigestBytes];
  if (Signer* signer = p_options.pSigner) {
    // The flush pushes every buffered byte through the tap before Current reads the digest.
    HRESULT status = p_out.Flush();
    // While the digest is still being taken, the bytes written so far go to the
    // device: the sync that closes the file then has only the section and the seal to
    // write, and the signature costs little more than the hashing that outlasts the
    // writing.
    if (status == S_OK && !p_pTap->IsCurrent()) status = p_out.SyncWritten();
    if (status != S_OK) return status;
    p_pTap->Current(digest);
    status = p_pTap->GetError();
    if (status != S_OK) return status;
    const std::vector<uint8_t> message = SignedMessage(digest, signer->ullSignedAt, signer->ulAlgorithm, signer->aCertificate);
    std::vector<uint8_t> signature;
    // The algorithm and the certificate are checked before Sign runs. Any failure, a signature
    // that is empty or longer than kMaxSignatureBytes included, returns kSigningFailed before any
    // byte of the section is put.
    if (!IsSignatureAlgorithm(signer->ulAlgorithm) || signer->aCertificate.empty() ||
        signer->aCertificate.size() > UINT32_MAX || !signer->Sign(message.data(), message.size(), signature) ||
        signature.empty() || signature.size() > kMaxSignatureBytes)
      return kSigningFailed;
    PutSection(p_out, signer->ulAlgorithm, signer->ullSignedAt, signer->aCertificate, signature);
    return p_out.GetError();
  }
  // Without a signer, a section is written only when bCarry is set and the loaded origin is
  // signed.
  const FileOrigin* carried = Carried(p_state, p_options);
  if (carried == nullptr) return S_OK;
  // Whether the bytes reproduce those the signature covers is the same every time: the
  // snapshot does not change once loaded.
  uint8_t reproduces = carried->nReproduces.load(std::memory_order_relaxed);
  // nReproduces stays 0 until a write compares digests, then holds 1 for a match and 2 for a
  // mismatch. Only 1 writes the loaded signature again; with 2 the file is written without a
  // signature section.
  if (reproduces == 0) {
    HRESULT status = p_out.Flush();
    if (status != S_OK) return status;
    p_pTap->Current(digest);
    status = p_pTap->GetError();
    if (status != S_OK) return status;
    reproduces = std::memcmp(digest, carried->abSignedDigest, kDigestBytes) == 0 ? 1 : 2;
    carried->nReproduces.store(reproduces, std::memory_order_relaxed);
  }
  if (reproduces == 1) PutSection(p_out, carried->ulAlgorithm, carried->ullSignedAt, carried->aCertificate, carried->aSignature);
  return p_out.GetError();
}

HRESULT ReadSignatureSection(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state) {
  FileOrigin* origin = p_state.m_pOrigin.get();
  uint8_t digest[kDigestBytes];
  // Refused unless the snapshot came from a sealed file and the version is known. The digest
  // covers every byte before the section's marker.
  if (origin == nullptr || !origin->bSealed || p_head.ulVersion != kSignatureVersion ||
      !p_in.DigestBefore(p_head.ullOffset, digest))
    return kInvalid;
  // ReadSections has already bounded ullLength by the bytes that remain.
  std::vector<uint8_t> payload(static_cast<size_t>(p_head.ullLength));
  if (!p_in.Get(payload.data(), payload.size())) return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
  return ParseSignaturePayload(payload.data(), payload.size(), digest, *origin) ? S_OK : kInvalid;
}

bool ParseSignaturePayload(const uint8_t* p_pbPayload, size_t p_nBytes, const uint8_t* p_pbDigest,
                           FileOrigin& p_origin) {
  const uint8_t* p = p_pbPayload;
  const uint8_t* end = p_pbPayload + p_nBytes;
  // The 16 bytes hold the algorithm, the time and the certificate length.
  if (p_nBytes < 16) return false;
  const uint32_t algorithm = static_cast<uint32_t>(Take(p, 4));
  const uint64_t signedAt = Take(p, 8);
  const uint64_t certificate = Take(p, 4);
  // Room is needed for the certificate plus the signature's 4-byte length: with 1260 bytes left, a
  // 1000-byte certificate passes.
  if (certificate == 0 || static_cast<uint64_t>(end - p) < certificate + 4) return false;
  const uint8_t* pbCertificate = p;
  p += certificate;
  const uint64_t signature = Take(p, 4);
  // The signature must fill exactly what remains, so no trailing byte is accepted.
  if (signature == 0 || signature != static_cast<uint64_t>(end - p) || !IsSignatureAlgorithm(algorithm)) return false;
  p_origin.bSigned = true;
  p_origin.ulAlgorithm = algorithm;
  p_origin.ullSignedAt = signedAt;
  p_origin.aCertificate.assign(pbCertificate, pbCertificate + certificate);
  p_origin.aSignature.assign(p, end);
  std::memcpy(p_origin.abSignedDigest, p_pbDigest, kDigestBytes);
  // Rebuilt from the fields read, so a caller can check the signature against the certificate.
  p_origin.aSignedMessage = SignedMessage(p_pbDigest, signedAt, algorithm, p_origin.aCertificate);
  return true;
}

}  // namespace Quillet
