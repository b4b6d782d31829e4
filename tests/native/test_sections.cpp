// The optional sections of a sealed checksum file: what the reader takes after the
// last root, what it skips and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "SnapshotBuilder.h"
#include "StoredBytes.h"
#include "checksumfile/Sections.h"
#include "scan/SidTable.h"
#include "scan/TreeWalk.h"
#include "hash/CRC32C.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// The one failure code every refused case in this file expects, so the tests do not tell apart the
// reasons a load is refused.
constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// Builds a root "/data" holding a.txt and a directory s holding b; the later tests that store this
// body count it as three entries.
std::unique_ptr<State> Sample() {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/data");
  b.File(root, u"a.txt", 5, {1, 2, 3, 4});
  b.File(b.Dir(root, u"s"), u"b", 7, {5, 6, 7, 8});
  return b.Take();
}

// p_body under a seal, as the writer ends a sealed file.
std::vector<uint8_t> Sealed(std::vector<uint8_t> p_body) {
  uint8_t head[kSealCoveredBytes];
  // The head is built from the body's length before it is appended, so the length it records
  // leaves out the head and the checksum.
  PutSealHead(p_body.size(), head);
  p_body.insert(p_body.end(), head, head + sizeof(head));
  // The CRC32C is taken after the head is inserted, so it covers the body and the head together.
  CCRC32C crc;
  crc.Update(p_body.data(), p_body.size());
  const uint32_t value = crc.Get();
  // The four bytes of the checksum are appended in the host's memory order.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
  p_body.insert(p_body.end(), b, b + 4);
  return p_body;
}

// One section as Append writes it: an 8-byte marker, a 32-bit version, a 64-bit length, then the
// payload.
struct Section {
  std::string strMarker;
  uint32_t ulVersion;
  std::vector<uint8_t> payload;
  uint64_t ullLength = ~0ull;  // the payload's size unless set
};

// Exactly 8 marker bytes are read from strMarker, so every marker must be 8 characters; a set
// ullLength replaces the real payload size, which lets a case declare a length the bytes do not
// have.
void Append(std::vector<uint8_t>& p_file, const Section& p_section) {
  Bytes b;
  b.Raw(p_section.strMarker.data(), 8).U32(p_section.ulVersion);
  b.U64(p_section.ullLength != ~0ull ? p_section.ullLength : p_section.payload.size());
  b.Raw(p_section.payload.data(), p_section.payload.size());
  p_file.insert(p_file.end(), b.a.begin(), b.a.end());
}

}  // namespace

TEST(Sections, TheReaderTakesSkipsOrRefusesWhatFollowsTheLastRoot) {
  // Five bytes, so the "length past the body" case declares 6 with only 5 present.
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
  // A metadata section of a version no reader knows is passed over like an unknown one.
  const Section futureMetadata{"QMETADAT", 0xffff, payload};
  const Section unknown{"QFUTURE1", 1, payload};
  const Section signature{"QSIGNATR", 1, payload};
  // "head cut short" removes the 5 payload bytes and 12 bytes of the head, and "a byte of a head"
  // leaves only one head byte, so both end inside a section head; the same known marker twice,
  // known markers out of order, and a signature section are all refused.
  struct Case {
    const char* strName;
    std::vector<Section> sections;
    HRESULT expected;
    size_t nCut = 0;  // bytes cut from the end of the last section
  } cases[] = {
      {"none", {}, S_OK},
      {"unknown marker skipped", {unknown}, S_OK},
      {"unknown before and after a known one", {unknown, futureMetadata, unknown}, S_OK},
      {"empty unknown", {{"QFUTURE2", 1, {}}}, S_OK},
      {"known twice", {futureMetadata, futureMetadata}, kInvalid},
      {"known out of order", {signature, futureMetadata}, kInvalid},
      {"signature without a handler", {signature}, kInvalid},
      {"length past the body", {{"QFUTURE1", 1, payload, payload.size() + 1}}, kInvalid},
      {"length far past the body", {{"QMETADAT", 0xffff, payload, ~1ull}}, kInvalid},
      {"head cut short", {unknown}, kInvalid, payload.size() + 12},
      {"a byte of a head", {unknown}, kInvalid, payload.size() + kSectionHeadBytes - 1},
  };
  const auto sample = Sample();
  const auto body = Store(*sample);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    // Each case starts from a fresh copy of the body, so sections from earlier cases do not pile
    // up.
    auto bytes = body;
    for (const Section& s : c.sections) Append(bytes, s);
    // The cut is made after the sections are appended, so nCut counts back from the end of the
    // last section.
    bytes.resize(bytes.size() - c.nCut);
    // Sealed or not, the reader judges the sections alike.
    for (const auto& file : {Sealed(bytes), bytes}) {
      // A new pointer for each load, so the null check after a refusal cannot see a state left by
      // an earlier load.
      std::unique_ptr<State> loaded;
      ASSERT_EQ(Load(file, loaded), c.expected);
      if (c.expected == S_OK) {
        // Skipped sections must leave the snapshot exactly as it was stored, so the printed forms
        // must match.
        EXPECT_EQ(Print(*loaded), Print(*sample));
      } else {
        EXPECT_EQ(loaded, nullptr);
      }
    }
  }
}

// Every bit of an unknown section is flipped in turn, and each flip must turn a sealed file that
// loads into one that is refused.
TEST(Sections, TheSealCoversEveryByteOfASection) {
  auto bytes = Store(*Sample());
  const size_t start = bytes.size();
  Append(bytes, {"QFUTURE1", 1, {9, 8, 7}});
  const auto sealed = Sealed(bytes);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(sealed, loaded), S_OK);
  // The range starts at the section and stops at the end of the unsealed bytes, so the seal head
  // and checksum are not flipped here.
  for (size_t bit = start * 8; bit < bytes.size() * 8; ++bit) {
    auto flipped = sealed;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    // Reset before each load so that a refusal is proved by the pointer being null, not by an
    // earlier value.
    loaded.reset();
    ASSERT_EQ(Load(flipped, loaded), kInvalid) << "bit " << bit;
    ASSERT_EQ(loaded, nullptr);
  }
}

namespace {

// Sample() with metadata on its entries: a file with all a Linux scan records, a file
// with the digest too, and a directory without any.
std::unique_ptr<State> SampleWithMetadata() {
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"/data");
  const uint32_t both = kMetadataPosix | kMetadataIdentity;
  SnapshotBuilder::Meta(b.File(root, u"a.txt", 5, {1, 2, 3, 4}), {both, 0104755, 0, 4294967295u, 12, 2049, 1, 77});
  Level s = b.Dir(root, u"s");
  SnapshotBuilder::Meta(b.File(s, u"b", 7, {5, 6, 7, 8}), {both | kMetadataSecurity, 0100600, 7, 8, 13, 2049, 2, 1},
                        0x5c);
  return b.Take();
}

// Each entry's metadata, in the walk's order.
std::vector<std::vector<uint8_t>> Metadata(const State& p_state) {
  // Each record has a fixed size: the ENTRY_METADATA bytes plus room for a digest; the digest is
  // copied only when the security bit is set and is otherwise zero, so entries without one compare
  // equal.
  std::vector<std::vector<uint8_t>> all;
  WalkState(p_state, [&](uint32_t, const Entry& p_entry) {
    std::vector<uint8_t> bytes(sizeof(ENTRY_METADATA) + kSecurityDigestBytes);
    std::memcpy(bytes.data(), &p_entry.meta, sizeof(ENTRY_METADATA));
    if ((p_entry.meta.ulBits & kMetadataSecurity) != 0)
      std::memcpy(bytes.data() + sizeof(ENTRY_METADATA), p_entry.abSecurity, kSecurityDigestBytes);
    all.push_back(bytes);
    return true;
  });
  return all;
}

// A flip of any bit from byte p_nFrom to the seal refuses the sealed file p_sealed.
void ExpectSealedFrom(const std::vector<uint8_t>& p_sealed, size_t p_nFrom) {
  // The loop stops kSealBytes before the end, so the seal itself is not flipped; each flip must be
  // refused.
  for (size_t bit = p_nFrom * 8; bit < (p_sealed.size() - kSealBytes) * 8; ++bit) {
    auto flipped = p_sealed;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(flipped, loaded), kInvalid) << "bit " << bit;
  }
}

}  // namespace

TEST(Sections, MetadataRoundTripsByteForByteUnderTheSealOnly) {
  auto scanned = SampleWithMetadata();
  const auto sealed = StoreSealed(*scanned);
  // Unsealed, the file is the format's own bytes: those of the snapshot without metadata.
  EXPECT_EQ(Store(*scanned), Store(*Sample()));
  // The metadata section is written straight after the plain body, so this size is the offset of
  // its marker in the sealed file.
  const size_t plain = Store(*scanned).size();
  // The sealed file must be long enough that the eight marker bytes read at plain exist.
  ASSERT_GT(sealed.size(), plain + kSealBytes + kSectionHeadBytes);
  EXPECT_EQ(std::string(sealed.begin() + plain, sealed.begin() + plain + 8), "QMETADAT");

  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(sealed, loaded), S_OK);
  // The loaded bits are the union of the entries' bits: both files carry posix and identity, and b
  // adds security.
  EXPECT_EQ(loaded->m_ulMetadata, kMetadataPosix | kMetadataIdentity | kMetadataSecurity);
  EXPECT_EQ(Print(*loaded), Print(*scanned));
  EXPECT_EQ(Metadata(*loaded), Metadata(*scanned));
  // Storing the loaded state again must give back the same sealed bytes.
  EXPECT_EQ(StoreSealed(*loaded), sealed);

  // A file without the section loads with no metadata.
  loaded.reset();
  ASSERT_EQ(Load(Store(*scanned), loaded), S_OK);
  EXPECT_EQ(loaded->m_ulMetadata, 0u);
  // Sample() carries no metadata, so every record must be all zero.
  EXPECT_EQ(Metadata(*loaded), Metadata(*Sample()));

  // Every bit of the section is under the seal.
  ExpectSealedFrom(sealed, plain);
}

TEST(Sections, RefusesMetadataThatDisagreesWithTheEntries) {
  const auto body = Store(*Sample());  // three entries
  // One record with only the posix bit: a bits byte followed by 12 zero bytes, which matches the
  // three 32-bit words the record lambda below writes for posix.
  std::vector<uint8_t> record(1 + 12, 0);
  record[0] = kMetadataPosix;
  // n copies of the record laid back to back; the count must equal the three entries exactly.
  auto records = [&](size_t p_n) {
    std::vector<uint8_t> all;
    for (size_t k = 0; k < p_n; ++k) all.insert(all.end(), record.begin(), record.end());
    return all;
  };
  struct Case {
    const char* strName;
    std::vector<uint8_t> payload;
    HRESULT expected;
  } cases[] = {
      {"one record each", records(3), S_OK},
      {"a record short", records(2), kInvalid},
      {"a record more", records(4), kInvalid},
      {"a record cut", [&] { auto p = records(3); p.pop_back(); return p; }(), kInvalid},
      {"an unknown bit", [&] { auto p = records(3); p[0] |= 0x80; return p; }(), kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    auto bytes = body;
    Append(bytes, {"QMETADAT", 1, c.payload});
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(Sealed(bytes), loaded), c.expected);
    if (c.expected == S_OK) {
      // With every record posix-only, the union is just kMetadataPosix.
      EXPECT_EQ(loaded->m_ulMetadata, kMetadataPosix);
    }
  }
}

TEST(Sections, SidsRoundTripInVersionTwoWithTheirTable) {
  // A Windows scan: owner and group SIDs with the DACL digest, two entries sharing an
  // owner, a directory without any.
  const uint32_t alice = SidTable::Intern(u"S-1-5-21-3623811015-3361044348-30300820-1013");
  const uint32_t system = SidTable::Intern(u"S-1-5-18");
  const uint32_t users = SidTable::Intern(u"S-1-5-32-545");
  const uint32_t sids = kMetadataSids | kMetadataSecurity;
  SnapshotBuilder b(u'm');
  Level root = b.Root(u"C:\\data");
  SnapshotBuilder::Meta(b.File(root, u"a.txt", 5, {1, 2, 3, 4}), {sids, 0, alice, users, 0, 0, 0, 0}, 0x11);
  Level s = b.Dir(root, u"s");
  SnapshotBuilder::Meta(b.File(s, u"b", 7, {5, 6, 7, 8}), {sids, 0, system, alice, 0, 0, 0, 0}, 0x22);
  auto scanned = b.Take();
  const auto sealed = StoreSealed(*scanned);
  const size_t plain = Store(*scanned).size();
  // The section's head: its marker, then version 2.
  ASSERT_GT(sealed.size(), plain + kSectionHeadBytes);
  EXPECT_EQ(std::string(sealed.begin() + plain, sealed.begin() + plain + 8), "QMETADAT");
  // This is the first byte of the section's 32-bit version, read straight after the 8-byte marker.
  EXPECT_EQ(sealed[plain + 8], 2);

  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(sealed, loaded), S_OK);
  EXPECT_EQ(loaded->m_ulMetadata, sids);
  EXPECT_EQ(Metadata(*loaded), Metadata(*scanned));
  std::vector<std::u16string> owners;
  WalkState(*loaded, [&](uint32_t, const Entry& p_entry) {
    if ((p_entry.meta.ulBits & kMetadataSids) != 0)
      owners.push_back(SidTable::At(p_entry.meta.ulUid) + u"/" + SidTable::At(p_entry.meta.ulGid));
    return true;
  });
  // Owners are collected in walk order, a.txt and then b, with each group after its owner.
  EXPECT_EQ(owners, (std::vector<std::u16string>{u"S-1-5-21-3623811015-3361044348-30300820-1013/S-1-5-32-545",
                                                 u"S-1-5-18/S-1-5-21-3623811015-3361044348-30300820-1013"}));
  EXPECT_EQ(StoreSealed(*loaded), sealed);
  ExpectSealedFrom(sealed, plain);
}

TEST(Sections, RefusesSidsTheirTableDoesNotHold) {
  const auto body = Store(*Sample());  // three entries
  // A table is a 32-bit count followed, for each SID, by its length in UTF-16 code units and then
  // its 2-byte units.
  auto table = [](std::initializer_list<const char16_t*> p_sids) {
    Bytes b;
    b.U32(static_cast<uint32_t>(p_sids.size()));
    for (const char16_t* sid : p_sids) {
      const std::u16string text(sid);
      b.U32(static_cast<uint32_t>(text.size())).Raw(text.data(), 2 * text.size());
    }
    return b.a;
  };
  // A record is a bits byte, then three words if the posix bit is set, then owner and group
  // numbers if the SIDs bit is set.
  auto record = [](uint8_t p_bits, uint32_t p_owner, uint32_t p_group) {
    Bytes b;
    b.a.push_back(p_bits);
    if ((p_bits & kMetadataPosix) != 0) b.U32(0100644).U32(1).U32(2);
    if ((p_bits & kMetadataSids) != 0) b.U32(p_owner).U32(p_group);
    return b.a;
  };
  auto payload = [](std::vector<std::vector<uint8_t>> p_parts) {
    std::vector<uint8_t> all;
    for (const auto& part : p_parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // Owner number 1 and group 0: a table of two SIDs holds number 1, but a table of one does not.
  const auto sids = record(kMetadataSids, 1, 0);
  // "a SID cut short" declares 8 code units but supplies only 5 (10 bytes); SIDs together with
  // posix are refused, and so is any SIDs record in version 1.
  struct Case {
    const char* strName;
    uint32_t ulVersion;
    std::vector<uint8_t> payload;
    HRESULT expected;
  } cases[] = {
      {"numbers in the table", 2, payload({table({u"S-1-5-18", u"S-1-1-0"}), sids, sids, record(0, 0, 0)}), S_OK},
      {"a number past the table", 2, payload({table({u"S-1-5-18"}), sids, sids, sids}), kInvalid},
      {"no table", 2, payload({sids, sids, sids}), kInvalid},
      {"a SID cut short", 2, [] { Bytes b; b.U32(1).U32(8).Raw(u"S-1-5", 10); return b.a; }(), kInvalid},
      {"SIDs with posix", 2, payload({table({u"S-1-5-18"}), record(kMetadataSids | kMetadataPosix, 0, 0), sids, sids}),
       kInvalid},
      {"SIDs in version 1", 1, payload({sids, sids, sids}), kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    auto bytes = body;
    Append(bytes, {"QMETADAT", c.ulVersion, c.payload});
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(Sealed(bytes), loaded), c.expected);
    if (c.expected == S_OK) {
      // The third record in the accepted case carries no bits, so the union is just kMetadataSids.
      EXPECT_EQ(loaded->m_ulMetadata, kMetadataSids);
    }
  }
}
