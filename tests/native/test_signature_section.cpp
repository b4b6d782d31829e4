// The signature section: what the writer frames around a signer's signature, what the
// reader hands back (the message with the digest of the bytes before the section), the
// SHA-256 of the whole file, and what it refuses. The engine checks no signature: a
// stand-in signer "signs" by hashing the message, which is enough to see the framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SnapshotBuilder.h"
#include "StoredBytes.h"
#include "checksumfile/DigestTap.h"
#include "checksumfile/SignatureSection.h"
#include "commands/StoreData.h"
#include "hash/CRC32C.h"
#include "hash/SHA256.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

class FakeSigner : public Signer {
 public:
  FakeSigner() {
    ulAlgorithm = static_cast<uint32_t>(SignatureAlgorithm::EcdsaSha256);
    ullSignedAt = 0x01DB0000'12345678ull;
    aCertificate = {0x30, 0x82, 0x01, 0x02, 0xAA};
  }
  bool Sign(const uint8_t* p_pbMessage, size_t p_nBytes, std::vector<uint8_t>& p_aSignature) override {
    if (bFail) return false;
    p_aSignature = Sha256(p_pbMessage, p_nBytes);
    return true;
  }
  bool bFail = false;
};

// Many entries, so that the file spans several of the reader's chunks.
std::unique_ptr<State> Sample(int p_nFiles = 3) {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/data");
  for (int k = 0; k < p_nFiles; ++k)
    b.File(root, u"file-" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) + std::u16string(k / 26 % 50, u'x'),
           static_cast<uint64_t>(k), {static_cast<uint32_t>(k), 2, 3, 4});
  return b.Take();
}

std::vector<uint8_t> StoreSigned(const State& p_state, Signer& p_signer) {
  MemoryTarget target;
  stcWriteSignature signature;
  signature.pSigner = &p_signer;
  EXPECT_EQ(WriteChecksumFile(p_state, target, SealMode::Sealed, signature), S_OK);
  return target.m_aBytes;
}

// Where the signature section starts: it is the last before the 20-byte seal.
size_t SectionStart(const std::vector<uint8_t>& p_file) {
  const char marker[] = "QSIGNATR";
  auto at = std::search(p_file.begin(), p_file.end(), marker, marker + 8);
  return static_cast<size_t>(at - p_file.begin());
}

void Reseal(std::vector<uint8_t>& p_file) {
  CCRC32C crc;
  crc.Update(p_file.data(), p_file.size() - 4);
  const uint32_t value = crc.Get();
  std::memcpy(p_file.data() + p_file.size() - 4, &value, 4);
}

}  // namespace

TEST(SignatureSection, TheReaderHandsBackWhatWasSignedAndTheFilesDigest) {
  std::unique_ptr<State> state = Sample(3000);
  FakeSigner signer;
  const std::vector<uint8_t> file = StoreSigned(*state, signer);
  const size_t start = SectionStart(file);
  ASSERT_LT(start, file.size());
  const std::vector<uint8_t> before = Sha256(file.data(), start);
  const std::vector<uint8_t> whole = Sha256(file.data(), file.size());
  // From memory, and from a source whose reads end anywhere (a section head split
  // between two reads among them); the reader joins them into whole chunks.
  for (size_t step : {size_t(0), size_t(1), size_t(7), size_t(19), size_t(64), size_t(4093), start - 10, start + 3}) {
    SCOPED_TRACE(step);
    std::unique_ptr<State> loaded;
    if (step == 0) {
      ASSERT_EQ(Load(file, loaded), S_OK);
    } else {
      DribbleSource source(file, step);
      ASSERT_EQ(ReadChecksumFile(source, loaded), S_OK);
    }
    const FileOrigin& origin = *loaded->m_pOrigin;
    EXPECT_TRUE(origin.bSealed);
    ASSERT_TRUE(origin.bSigned);
    EXPECT_EQ(origin.ulAlgorithm, signer.ulAlgorithm);
    EXPECT_EQ(origin.ullSignedAt, signer.ullSignedAt);
    EXPECT_EQ(origin.aCertificate, signer.aCertificate);
    EXPECT_EQ(std::vector<uint8_t>(origin.abSignedDigest, origin.abSignedDigest + 32), before);
    EXPECT_EQ(origin.aSignedMessage, SignedMessage(before.data(), signer.ullSignedAt, signer.ulAlgorithm, signer.aCertificate));
    EXPECT_EQ(origin.aSignature, Sha256(origin.aSignedMessage.data(), origin.aSignedMessage.size()));
    EXPECT_EQ(std::vector<uint8_t>(origin.abDigest, origin.abDigest + 32), whole);
    EXPECT_EQ(Print(*loaded), Print(*state));
  }
}

TEST(SignatureSection, TheDigestOfAnUnsignedFileIsThatOfItsBytes) {
  std::unique_ptr<State> state = Sample(2000);
  for (SealMode seal : {SealMode::Sealed, SealMode::Unsealed}) {
    const std::vector<uint8_t> file = Store(*state, seal);
    DribbleSource source(file, 333);
    std::unique_ptr<State> loaded;
    ASSERT_EQ(ReadChecksumFile(source, loaded), S_OK);
    EXPECT_EQ(loaded->m_pOrigin->bSealed, seal == SealMode::Sealed);
    EXPECT_FALSE(loaded->m_pOrigin->bSigned);
    EXPECT_EQ(std::vector<uint8_t>(loaded->m_pOrigin->abDigest, loaded->m_pOrigin->abDigest + 32),
              Sha256(file.data(), file.size()));
  }
}

TEST(SignatureSection, ASignedSnapshotCarriesItsSignatureWhenItTravelsButNotWhenStoredAgain) {
  std::unique_ptr<State> state = Sample(50);
  FakeSigner signer;
  const std::vector<uint8_t> file = StoreSigned(*state, signer);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(file, loaded), S_OK);
  MemoryTarget travelled;
  ASSERT_EQ(WriteStoredBytes(*loaded, travelled), S_OK);
  EXPECT_EQ(travelled.m_aBytes, file);
  MemoryTarget again;  // what a second pass (the sizing one first) writes
  ASSERT_EQ(WriteStoredBytes(*loaded, again), S_OK);
  EXPECT_EQ(again.m_aBytes, file);
  EXPECT_EQ(StoreSealed(*loaded), StoreSealed(*state));
}

TEST(SignatureSection, ASignerThatCannotSignLeavesNoFile) {
  std::unique_ptr<State> state = Sample();
  FakeSigner signer;
  signer.bFail = true;
  MemoryTarget target;
  stcWriteSignature signature;
  signature.pSigner = &signer;
  EXPECT_EQ(WriteChecksumFile(*state, target, SealMode::Sealed, signature), kSigningFailed);
}

TEST(SignatureSection, MalformedOrUnsealedSignaturesAreRefused) {
  std::unique_ptr<State> state = Sample();
  FakeSigner signer;
  const std::vector<uint8_t> file = StoreSigned(*state, signer);
  const size_t start = SectionStart(file);
  const size_t payload = start + 20;
  struct Case {
    const char* name;
    size_t at;      // the byte changed
    uint8_t value;  // its new value
  };
  const Case cases[] = {
      {"a later version", start + 8, 2},
      {"an unknown algorithm", payload, 9},
      {"a certificate longer than the payload", payload + 12, 0xF0},
      {"an empty certificate", payload + 12, 0},
      {"a signature length that disagrees", payload + 16 + 5, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = file;
    bad[c.at] = c.value;
    Reseal(bad);
    std::unique_ptr<State> loaded;
    EXPECT_EQ(Load(bad, loaded), kInvalid);
  }
  // Without its seal the file ends in a section no reader may take as a signature.
  std::vector<uint8_t> unsealed(file.begin(), file.end() - kSealBytes);
  std::unique_ptr<State> loaded;
  EXPECT_EQ(Load(unsealed, loaded), kInvalid);
}
