// The packed form of a level gives back every field of every entry exactly: extreme
// times in any order, sizes up to 2^64-1, changing attributes, names of every form
// (ASCII, beyond the BMP, lone surrogates, the longest name), the whole-path mark, and
// metadata of every extent, repeated, changed, partial or absent between entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scan/Directory.h"
#include "scan/LevelCursor.h"
#include "scan/PackedLevel.h"
#include "scan/PackedStore.h"

using namespace Quillet;

namespace {

struct Case {
  uint32_t ulAttributes;
  uint64_t ullSize;
  uint64_t ullCreation, ullAccess, ullWrite;
  std::u16string strName;
  bool bHoldsPath;
  ENTRY_METADATA meta = {};
  uint8_t bSecurity = 0;  // the digest's bytes, with kMetadataSecurity
};

WIN32_FILE_ATTRIBUTE_DATA Head(const Case& p_case) {
  WIN32_FILE_ATTRIBUTE_DATA head{};
  head.dwFileAttributes = p_case.ulAttributes;
  head.nFileSizeHigh = static_cast<uint32_t>(p_case.ullSize >> 32);
  head.nFileSizeLow = static_cast<uint32_t>(p_case.ullSize);
  head.ftCreationTime = UInt64ToFileTime(p_case.ullCreation);
  head.ftLastAccessTime = UInt64ToFileTime(p_case.ullAccess);
  head.ftLastWriteTime = UInt64ToFileTime(p_case.ullWrite);
  return head;
}

// Every form of every field, the second half with metadata of every extent.
std::vector<Case> AllCases() {
  const uint64_t kMax = ~0ull;
  std::vector<Case> cases = {
      {0x20, 0, 0, 0, 0, u"a", false},
      {0x20, kMax, kMax, kMax, kMax, u"b\U0001F600", false},
      {0x10, 0, 0, kMax, 1, u"dir", false},  // a directory between files
      {0x20, 1, kMax, 0, kMax / 2, std::u16string(u"\xd800x\xdfff", 3), false},
      {0x421, 0x100000000ull, 0x01d9b1ded53e8000, 0x01d9b1ded53e8000, 0x01d9b1ded53e8001, u"\u00e9\u4e2d", true},
      {0x421, 5, 0x01d9b1ded53e8000, 0x01d9b1ded53e8000, 0x01d9b1ded53e8000, std::u16string(32767, u'z'), false},
      {0x10, 0, 7, 7, 7, u"\xdbff", false},
      {0x20, 3, 7, 7, 7, u"a\\b", false},
      {0x20, 3, 7, 7, 7, u"c/d\u00e9", true},
  };
  // The same entries again, with metadata: what Linux gives, its repeat, every field
  // at its extremes, only one group, an entry without any between, the digest.
  const uint32_t kBoth = kMetadataPosix | kMetadataIdentity;
  const ENTRY_METADATA usual{kBoth, 0100644, 1000, 1000, 1234567, 0x80000001ull, 1, 0x01d9b1ded53e9000};
  const ENTRY_METADATA extreme{kBoth, ~0u, ~0u, ~0u, kMax, kMax, kMax, kMax};
  const ENTRY_METADATA lowest{kBoth, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::pair<ENTRY_METADATA, uint8_t>> metas = {
      {usual, 0},
      {usual, 0},
      {extreme, 0},
      {lowest, 0},
      {{kMetadataPosix, 0104755, 0, 4294967294u, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{kMetadataIdentity, 0, 0, 0, 99, 0x80000001ull, 2, 0x01d9b1ded53e8000}, 0},
      {{kBoth | kMetadataSecurity, 040755, 1000, 1000, 1234560, 0x80000001ull, 3, 5}, 0xa5},
      {{kMetadataSecurity | kMetadataNotRead, 0, 0, 0, 0, 0, 0, 0}, 0xff},
      // Windows: SID numbers in place of uid and gid, their repeat, a uid after them.
      {{kMetadataSids | kMetadataSecurity, 0, 3, 70000, 0, 0, 0, 0}, 0x3c},
      {{kMetadataSids, 0, 3, 70000, 0, 0, 0, 0}, 0},
      {{kMetadataPosix, 0100644, 3, 70000, 0, 0, 0, 0}, 0},
  };
  for (size_t k = 0, n = cases.size(); k < std::max(n, metas.size()); ++k) {
    Case c = cases[k % n];
    c.meta = metas[k % metas.size()].first;
    c.bSecurity = metas[k % metas.size()].second;
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(PackedLevel, GivesBackEveryFieldExactly) {
  const std::vector<Case> cases = AllCases();
  for (uint32_t words : {0u, 1u, 4u, 8u}) {
    SCOPED_TRACE(words);
    PackedStore store;
    Directory level;
    std::vector<std::unique_ptr<Directory>> children;
    {
      PackedLevelWriter writer(words);
      for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        uint32_t aulWords[kMaxChecksumWords];
        for (uint32_t w = 0; w < kMaxChecksumWords; ++w) aulWords[w] = static_cast<uint32_t>(k * 100 + w + 1);
        Directory* child = nullptr;
        if (c.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          children.push_back(std::make_unique<Directory>());
          child = children.back().get();
        }
        uint8_t security[kSecurityDigestBytes];
        std::memset(security, c.bSecurity, sizeof security);
        writer.Add(Head(c), c.strName.data(), static_cast<uint32_t>(c.strName.size()), c.bHoldsPath, aulWords, child,
                   &c.meta, security);
      }
      writer.Finish(level, store);
    }
    ASSERT_EQ(level.GetCount(), cases.size());
    EXPECT_NE(level.GetPackedMetadata(), nullptr);
    LevelCursor cursor(&level, words);
    Entry entry;
    size_t child = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(k);
      const Case& c = cases[k];
      ASSERT_TRUE(cursor.Next(entry));
      const WIN32_FILE_ATTRIBUTE_DATA head = Head(c);
      EXPECT_EQ(std::memcmp(&entry.head, &head, sizeof head), 0);
      EXPECT_EQ(std::u16string(entry.pName, entry.nNameLength), c.strName);
      EXPECT_EQ(entry.pName[entry.nNameLength], 0);
      EXPECT_EQ(entry.bHoldsPath, c.bHoldsPath);
      EXPECT_EQ(std::memcmp(&entry.meta, &c.meta, sizeof c.meta), 0);
      if ((c.meta.ulBits & kMetadataSecurity) != 0) {
        EXPECT_EQ(entry.abSecurity[0], c.bSecurity);
        EXPECT_EQ(entry.abSecurity[31], c.bSecurity);
      }
      EXPECT_EQ(entry.bPlainName, c.strName.find_first_of(u"\\/") == std::u16string::npos);
      if (entry.IsDirectory()) {
        EXPECT_EQ(entry.pDirectory, children[child++].get());
      } else {
        for (uint32_t w = 0; w < words; ++w) EXPECT_EQ(entry.aulWords[w], k * 100 + w + 1);
      }
    }
    EXPECT_FALSE(cursor.Next(entry));
    // The level owns its children from now on.
    for (auto& owned : children) owned.release();
  }
}

// A level packed without metadata that gets its records afterwards, as a loaded one
// does, reads back the same and holds the same bytes as one packed with them: a file
// is passed over as the same in both without decoding, unless it was not read. A level
// whose entries carry none takes no metadata stream.
TEST(PackedLevel, MetadataGivenLaterIsTheSameAsPackedWithIt) {
  const std::vector<Case> cases = AllCases();
  const uint32_t words = 4;
  PackedStore store;
  Directory scanned;
  Directory loaded;
  Directory bare;
  PackedLevelWriter writer(words);
  const uint32_t aulWords[kMaxChecksumWords] = {1, 2, 3, 4};
  uint8_t security[kSecurityDigestBytes];
  auto add = [&](const Case& p_case, bool p_bMeta) {
    std::memset(security, p_case.bSecurity, sizeof security);
    writer.Add(Head(p_case), p_case.strName.data(), static_cast<uint32_t>(p_case.strName.size()), p_case.bHoldsPath,
               aulWords, nullptr, p_bMeta ? &p_case.meta : nullptr, security);
  };
  for (const Case& c : cases) add(c, true);
  writer.Finish(scanned, store);
  for (const Case& c : cases) add(c, false);
  writer.Finish(loaded, store);
  ASSERT_EQ(loaded.GetPackedMetadata(), nullptr);
  for (const Case& c : cases) {
    std::memset(security, c.bSecurity, sizeof security);
    writer.AddMetadata(c.ullWrite, c.meta, security);
  }
  writer.FinishMetadata(loaded, store);
  ASSERT_NE(loaded.GetPackedMetadata(), nullptr);

  LevelCursor first(&scanned, words);
  LevelCursor second(&loaded, words);
  Entry one;
  Entry other;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k];
    const bool file = (c.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const bool same = file && (c.meta.ulBits & kMetadataNotRead) == 0;
    ASSERT_EQ(first.SkipSameFile(second), same);
    if (same) continue;
    ASSERT_TRUE(first.Next(one));
    ASSERT_TRUE(second.Next(other));
    EXPECT_EQ(std::memcmp(&other.meta, &c.meta, sizeof c.meta), 0);
    EXPECT_EQ(std::memcmp(&one.meta, &other.meta, sizeof c.meta), 0);
    EXPECT_EQ(std::memcmp(one.abSecurity, other.abSecurity, sizeof one.abSecurity), 0);
  }
  EXPECT_TRUE(first.AtEnd());
  EXPECT_TRUE(second.AtEnd());

  for (const Case& c : cases) add(c, false);
  writer.Finish(bare, store);
  for (const Case& c : cases) writer.AddMetadata(c.ullWrite, ENTRY_METADATA{}, nullptr);
  writer.FinishMetadata(bare, store);
  EXPECT_EQ(bare.GetPackedMetadata(), nullptr);
}
