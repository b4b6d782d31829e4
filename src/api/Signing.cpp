// Store-Data with options (a signer), and what a snapshot tells of the file it came
// from: its seal, its signature and its SHA-256.
#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "api/ApiSupport.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/DigestTap.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/StoreData.h"
#include "scan/State.h"

using namespace Quillet;
using Quillet::Api::Guarded;
using Quillet::Api::IsText;
using Quillet::Api::StateOf;
using Quillet::Api::Text;

namespace {

// The caller's sign callback as the writer's signer.
class CallbackSigner : public Signer {
 public:
  // Copies the algorithm, time and certificate bytes into the Signer fields, but keeps the
  // callbacks and options by reference, so the signer must not outlive the call that built it.
  CallbackSigner(const quillet_callbacks& p_callbacks, const quillet_store_options& p_options)
      : m_callbacks(p_callbacks), m_options(p_options) {
    ulAlgorithm = p_options.algorithm;
    ullSignedAt = p_options.signed_at;
    aCertificate.assign(p_options.certificate, p_options.certificate + p_options.certificate_length);
  }
  // Offers the callback a zeroed buffer of kMaxSignatureBytes and fails on a non-zero answer or a
  // reported length outside 1..kMaxSignatureBytes. Otherwise it trims the buffer to that length; a
  // reported 256 leaves a 256-byte signature.
  bool Sign(const uint8_t* p_pbMessage, size_t p_nBytes, std::vector<uint8_t>& p_aSignature) override {
    p_aSignature.assign(kMaxSignatureBytes, 0);
    int32_t length = 0;
    if (m_options.sign(m_callbacks.context, p_pbMessage, static_cast<int32_t>(p_nBytes), p_aSignature.data(),
                       static_cast<int32_t>(kMaxSignatureBytes), &length) != 0 ||
        length <= 0 || static_cast<size_t>(length) > kMaxSignatureBytes)
      return false;
    p_aSignature.resize(static_cast<size_t>(length));
    return true;
  }

 private:
  const quillet_callbacks& m_callbacks;
  const quillet_store_options& m_options;
};

// The options' signer fields as far as the caller's struct holds them; null when it
// asks for no signature.
bool WantsSigner(const quillet_store_options* p_pOptions) {
  // A signer is wanted only when the caller's size reaches past the whole sign field and that
  // field is set; a struct ending before sign asks for none.
  return p_pOptions != nullptr &&
         static_cast<size_t>(p_pOptions->size) >= offsetof(quillet_store_options, sign) + sizeof(p_pOptions->sign) &&
         p_pOptions->sign != nullptr;
}

}  // namespace

// Pins the public size constants to the writer's, so the callback's buffer and the caller's digest
// buffer match what the engine uses.
static_assert(QUILLET_SIGNED_MESSAGE_BYTES == kSignedMessageBytes);
static_assert(QUILLET_MAX_SIGNATURE_BYTES == kMaxSignatureBytes);
static_assert(QUILLET_DIGEST_BYTES == kDigestBytes);

extern "C" QUILLET_API int32_t quillet_store_data_with_options(const quillet_callbacks* callbacks,
                                                               const quillet_snapshot* snapshot,
                                                               const quillet_char* location, int32_t location_length,
                                                               const quillet_char* path, int32_t path_length,
                                                               uint32_t flags, const quillet_store_options* options) {
  return Guarded(callbacks, [&]() -> int32_t {
    // The options struct, when given, must cover at least its four-byte size field.
    if (snapshot == nullptr || !IsText(location, location_length) || !IsText(path, path_length) ||
        (flags & ~(QUILLET_STORE_REPLACE | QUILLET_STORE_NO_SEAL)) != 0 || (options != nullptr && options->size < 4))
      return QUILLET_INVALID_ARGUMENT;
    const bool replace = (flags & QUILLET_STORE_REPLACE) != 0;
    const SealMode seal = (flags & QUILLET_STORE_NO_SEAL) != 0 ? SealMode::Unsealed : SealMode::Sealed;
    std::unique_ptr<CallbackSigner> signer;
    if (WantsSigner(options)) {
      // A signature needs a sealed file, a known algorithm and a non-empty certificate. If any is
      // missing, the call returns an invalid argument instead of storing unsigned.
      if (seal != SealMode::Sealed || !IsSignatureAlgorithm(options->algorithm) || options->certificate == nullptr ||
          options->certificate_length <= 0)
        return QUILLET_INVALID_ARGUMENT;
      // When no signature is wanted, signer stays null and StoreData receives a null signer.
      signer = std::make_unique<CallbackSigner>(*callbacks, *options);
    }
    CallbackHost host(*callbacks, Text(location, location_length));
    return Api::StatusOf(StoreData(host, StateOf(snapshot), Text(path, path_length).c_str(), replace, seal, signer.get()));
  });
}

extern "C" QUILLET_API int32_t quillet_snapshot_origin(const quillet_snapshot* snapshot,
                                                       quillet_file_origin* origin) {
  // The caller's struct must reach at least through is_signed; anything shorter is refused.
  if (snapshot == nullptr || origin == nullptr ||
      static_cast<size_t>(origin->size) < offsetof(quillet_file_origin, is_signed) + sizeof(origin->is_signed))
    return QUILLET_INVALID_ARGUMENT;
  quillet_file_origin result{};
  // Only the smaller of the caller's size and this struct's size is written back. If the caller
  // says 24 bytes and this struct is larger, only 24 bytes are copied, and any tail past this
  // library's struct is left as the caller had it.
  result.size = static_cast<int32_t>(std::min(static_cast<size_t>(origin->size), sizeof result));
  // A snapshot with no origin, for example one just scanned, reports loaded as zero with every
  // other field zeroed.
  if (const FileOrigin* file = StateOf(snapshot).m_pOrigin.get()) {
    result.loaded = 1;
    result.sealed = file->bSealed ? 1 : 0;
    if (file->bSigned) {
      result.is_signed = 1;
      result.algorithm = file->ulAlgorithm;
      result.signed_at = file->ullSignedAt;
      // These pointers point into the snapshot's FileOrigin, so they are valid only while the
      // snapshot lives.
      result.certificate = file->aCertificate.data();
      result.certificate_length = static_cast<int32_t>(file->aCertificate.size());
      result.signature = file->aSignature.data();
      result.signature_length = static_cast<int32_t>(file->aSignature.size());
      result.message = file->aSignedMessage.data();
      result.message_length = static_cast<int32_t>(file->aSignedMessage.size());
    }
  }
  std::memcpy(origin, &result, static_cast<size_t>(result.size));
  return QUILLET_OK;
}

extern "C" QUILLET_API int32_t quillet_snapshot_digest(const quillet_snapshot* snapshot, uint8_t* digest) {
  if (snapshot == nullptr || digest == nullptr) return QUILLET_INVALID_ARGUMENT;
  try {
    const State& state = StateOf(snapshot);
    // A loaded snapshot returns the digest recorded when its file was read, without writing
    // anything.
    if (const FileOrigin* file = state.m_pOrigin.get()) {
      std::memcpy(digest, file->abDigest, kDigestBytes);
      return QUILLET_OK;
    }
    // Otherwise the snapshot is written as a sealed file to a counting target that keeps no bytes,
    // while the tap digests the stream the writer produces.
    CountingTarget counter;
    DigestTap tap;
    if (WriteChecksumFile(state, counter, SealMode::Sealed, {}, &tap) != S_OK) return QUILLET_INTERNAL_ERROR;
    tap.Current(digest);
    return QUILLET_OK;
  } catch (const std::bad_alloc&) {
    return QUILLET_OUT_OF_MEMORY;
  } catch (...) {
    return QUILLET_INTERNAL_ERROR;
  }
}
