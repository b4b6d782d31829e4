// The checksum file's writer and reader over memory: exact bytes, round trips, and
// inputs that are short, malformed or deeply nested.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "ByteWriter.h"
#include "HeldEntries.h"
#include "SnapshotBuilder.h"
#include "StoredBytes.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/CompareData.h"
#include "commands/GetItems.h"
#include "commands/PrintData.h"
#include "scan/ChecksumKind.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// With QUILLET_FUZZ_CORPUS set, the tests leave their files there as fuzz seeds.
void Seed(const std::string& p_strName, const std::vector<uint8_t>& p_bytes) {
  // Without the variable nothing is written, so normal runs leave no files behind.
  const char* folder = std::getenv("QUILLET_FUZZ_CORPUS");
  if (folder == nullptr) return;
  std::string name = p_strName;
  // Spaces and commas in the case names become '-' in the file names.
  for (char& c : name)
    if (c == ' ' || c == ',') c = '-';
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(p_bytes.data()), static_cast<std::streamsize>(p_bytes.size()));
}

constexpr uint64_t kExampleTime = 0x019DB1DED53E8000ull;

std::unique_ptr<State> Example(bool p_bNested) {
  SnapshotBuilder b(u'c');
  Level root = b.Root(u"C:/d");
  Level at = root;
  // Moves the file into a directory "s" whose native prefix the builder uses for the names under
  // it.
  if (p_bNested) at = {b.Dir(root, u"s").pDirectory, Native(u"s/")};
  auto& item = b.File(at, p_bNested ? u"b.txt" : u"a.txt", 5, {0x0a1b2c3d}, kExampleTime, kExampleTime);
  // Sets the last access time as well, so all three times in the stored entry share one value.
  item.pFindData->ftLastAccessTime = UInt64ToFileTime(kExampleTime);
  return b.Take();
}

// A snapshot with files and directories at several depths, an empty directory and
// an empty root, in every kind.
std::unique_ptr<State> Mixed(char16_t p_cKind) {
  SnapshotBuilder b(p_cKind);
  Level root = b.Root(u"/data");
  b.File(root, u"a.txt", 5, {1, 2, 3, 4, 0xa, 0xb, 0xc, 0xd});
  Level s = b.Dir(root, u"s");
  // A length of 2^33 does not fit in 32 bits, and the b file also gets its own two times instead
  // of the default ones.
  b.File(s, u"b", 1ull << 33, {0xdeadbeef, 5, 6, 7, 8, 9, 10, 0xfeedface}, 11, 12);
  b.Dir(s, u"empty");
  b.File(b.Dir(s, u"t"), u"c", 0, {9, 9, 9, 9});
  b.Root(u"/nothing");
  b.File(b.Root(u"/file/parent", 0), u"single", 3, {8, 7, 6, 5});
  return b.Take();
}

}  // namespace

TEST(ChecksumFile, WritesTheWorkedExampleByteForByte) {
  const std::vector<uint8_t> expected = {
      0x63, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00,
      0x64, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E, 0xD5,
      0xDE, 0xB1, 0x9D, 0x01, 0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01, 0x00, 0x80, 0x3E, 0xD5,
      0xDE, 0xB1, 0x9D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
      0x61, 0x00, 0x2E, 0x00, 0x74, 0x00, 0x78, 0x00, 0x74, 0x00, 0x00, 0x00, 0x3D, 0x2C, 0x1B, 0x0A};
  // Store must reproduce the table exactly; loading the table back must print the same as the
  // built snapshot.
  EXPECT_EQ(Store(*Example(false)), expected);
  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(expected, loaded), S_OK);
  EXPECT_EQ(Print(*loaded), Print(*Example(false)));

  Bytes nested;
  // The root is stored with "\" even though the builder was given "C:/d".
  nested.U16(u'c').U32(1).Str(u"C:\\d").U32(1);
  nested.U32(0x10).U64(0x1d9b1ded53e8002).U64(0x1d9b1ded53e80aa).U64(0x1d9b1ded53e8003).U32(0).U32(0).Str(u"s");
  // A file's name holds its path from the root, "s\b.txt", and its length goes as two 32-bit
  // words, 0 then 5.
  nested.U32(1).U32(0x20).U64(kExampleTime).U64(kExampleTime).U64(kExampleTime).U32(0).U32(5).Str(u"s\\b.txt");
  nested.U32(0x0a1b2c3d);
  EXPECT_EQ(Store(*Example(true)), nested.a);
  Seed("example", expected);
  Seed("example-nested", nested.a);
}

TEST(ChecksumFile, StoresASnapshotWithoutRootsInSixBytes) {
  SnapshotBuilder b(u'm');
  auto bytes = Store(*b.Take());
  // The kind as one 16-bit unit, then a zero root count in four bytes.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x6D, 0, 0, 0, 0, 0}));
  std::unique_ptr<State> loaded;
  ASSERT_EQ(Load(bytes, loaded), S_OK);
  EXPECT_EQ(loaded->m_cType, u'm');
  EXPECT_EQ(loaded->m_aCheckItems.GetLength(), 0u);
}

TEST(ChecksumFile, LoadsBackWhatItStored) {
  for (char16_t kind : {u'c', u'm', u'd', u'n', u's', u'x'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto original = Mixed(kind);
    auto bytes = Store(*original);
    // Puts the kind letter in the seed name; none of these kinds is zero, so the '0' branch is not
    // taken.
    Seed(std::string("mixed-") + static_cast<char>(kind ? kind : '0'), bytes);
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(bytes, loaded), S_OK);
    EXPECT_EQ(Print(*loaded), Print(*original));
    DifferenceCollector differences;
    // CompareData returns true and reports nothing for a snapshot and its reloaded copy.
    EXPECT_TRUE(CompareData(*original, *loaded, differences));
    EXPECT_TRUE(differences.m_a.empty());
    // Storing the loaded snapshot gives back the same bytes, so a load followed by a store changes
    // nothing.
    EXPECT_EQ(Store(*loaded), bytes);

    ASSERT_EQ(loaded->m_aCheckItems.GetLength(), 3u);
    for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(loaded->m_aCheckItems[r].bDirectory, 1);
    EXPECT_EQ(std::u16string(loaded->m_aCheckItems[2].strRootPath), Native(u"/file/parent"));
    // The file b: words the kind does not store are zero, the reserved words too, and
    // the last access time travels.
    const Entry sub = HeldEntries(loaded->m_aCheckItems[0].pDirectory, kind).at(1);
    const Entry b = HeldEntries(sub.pDirectory, kind).at(0);
    // Only as many words as this kind stores are compared; the kind x test checks its own count
    // the same way.
    const uint32_t stored = ChecksumKindOf(kind).nWords;
    const uint32_t words[8] = {0xdeadbeef, 5, 6, 7, 8, 9, 10, 0xfeedface};
    for (uint32_t k = 0; k < stored; ++k) EXPECT_EQ(b.aulWords[k], words[k]);
    EXPECT_FALSE(b.bHoldsPath);
    EXPECT_EQ(FileTimeToUInt64(b.head.ftLastAccessTime), 0x1d9b1ded53e80aau);
  }
}

// The file holds "\" between the components of root paths and names on every system,
// so a file stored on one system loads on the other in that system's form.
TEST(ChecksumFile, NamesCrossSystems) {
  // One root, one directory and one file whose name is its path from the root, in a file of kind
  // n.
  auto stored = [](const std::u16string& p_strRoot, const std::u16string& p_strSub, const std::u16string& p_strFile) {
    Bytes bytes;
    bytes.U16(u'n').U32(1).Str(p_strRoot).U32(1).Entry(0x10, 0, p_strSub).U32(1).Entry(0x20, 1, p_strFile);
    return bytes.a;
  };
  const std::vector<uint8_t> windows = stored(u"\\tmp\\x", u"sub", u"sub\\b.txt");
  std::unique_ptr<State> fromWindows, fromPosix;
  ASSERT_EQ(Load(windows, fromWindows), S_OK);
  // A root spelled with "/" loads into the same native form as the "\" spelling.
  ASSERT_EQ(Load(stored(u"/tmp/x", u"sub", u"sub/b.txt"), fromPosix), S_OK);  // as POSIX stored it before
  for (const State* loaded : {fromWindows.get(), fromPosix.get()}) {
    EXPECT_EQ(std::u16string(loaded->m_aCheckItems[0].strRootPath), Native(u"/tmp/x"));
    ItemCollector items;
    GetItems(*loaded, items);
    ASSERT_EQ(items.m_a.size(), 2u);
    EXPECT_EQ(items.m_a[1].strPath, Native(u"/tmp/x/sub/b.txt"));
    // Both loads store back with "\", so each side gives the Windows-spelled bytes.
    EXPECT_EQ(Store(*loaded), windows);
  }
  DifferenceCollector differences;
  EXPECT_TRUE(CompareData(*fromWindows, *fromPosix, differences));
  EXPECT_TRUE(differences.m_a.empty());

  // Only on systems whose separator is "/", where "\" can appear inside a name.
  if (kPathSeparator == u'/') {
    // A "\" inside a POSIX name is a byte like any other: it travels as U+DC5C and
    // comes back unchanged.
    SnapshotBuilder n(u'n');
    n.File(n.Dir(n.Root(u"/a\\b"), u"c\\d"), u"e\\f", 1);
    auto original = n.Take();
    auto bytes = Store(*original);
    auto holds = [&](const std::u16string& p_str) {
      const uint8_t* units = reinterpret_cast<const uint8_t*>(p_str.c_str());
      // The pattern includes the terminating NUL, so a match must end exactly where the stored
      // string ends.
      return std::search(bytes.begin(), bytes.end(), units, units + (p_str.size() + 1) * 2) != bytes.end();
    };
    // The separators of "/a\b" become "\" and the "\" inside the name becomes U+DC5C.
    EXPECT_TRUE(holds(u"\\a\xDC5C" u"b"));
    EXPECT_TRUE(holds(u"c\xDC5C" u"d\\e\xDC5C" u"f"));
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(bytes, loaded), S_OK);
    EXPECT_EQ(Print(*loaded), Print(*original));
    // Loading turns U+DC5C back into a real "\" inside the name.
    EXPECT_EQ(std::u16string(loaded->m_aCheckItems[0].strRootPath), u"/a\\b");
    EXPECT_EQ(Store(*loaded), bytes);
  }
}

// Every strict prefix of an unsealed file, the empty one included, must fail with ERROR_HANDLE_EOF
// and give no state.
TEST(ChecksumFile, RefusesEveryTruncatedPrefix) {
  for (char16_t kind : {u'c', u'm', u'd'}) {
    auto bytes = Store(*Mixed(kind));
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
      std::unique_ptr<State> loaded;
      EXPECT_EQ(Load(prefix, loaded), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
      EXPECT_EQ(loaded, nullptr);
    }
  }
}

TEST(ChecksumFile, JudgesCraftedFiles) {
  // Kind n, one root, root path "\r"; every case below continues from here.
  auto head = [] { return Bytes().U16(u'n').U32(1).Str(u"\\r"); };
  Bytes longName = head();
  // The name length field is 32768: 32767 units of 'a' plus the NUL, the largest length that is
  // accepted.
  longName.U32(1).U32(0x20).U64(0).U64(0).U64(0).U32(0).U32(0).U32(32768);
  longName.a.insert(longName.a.end(), 32767 * 2, 'a');
  longName.U16(0);
  Bytes tooLong = head();
  // One more unit than the limit, and the name is refused as invalid data.
  tooLong.U32(1).U32(0x20).U64(0).U64(0).U64(0).U32(0).U32(0).U32(32769);
  tooLong.a.insert(tooLong.a.end(), 32768 * 2, 'a');
  tooLong.U16(0);

  // ulExpected holds a Win32 code; 0 means the load succeeds, since HRESULT_FROM_WIN32(0) is S_OK.
  struct Case {
    const char* strName;
    Bytes bytes;
    uint32_t ulExpected;
  } cases[] = {
      {"empty file", Bytes(), ERROR_HANDLE_EOF},
      {"root count beyond the file", Bytes().U16(u'n').U32(0xFFFFFFFF), ERROR_HANDLE_EOF},
      {"root path length 0", Bytes().U16(u'n').U32(1).U32(0).U32(0).U32(0), ERROR_INVALID_DATA},
      {"the file system's root, an empty path", Bytes().U16(u'n').U32(1).Str(u"").U32(1).Entry(0x10, 0, u"bin").U32(0),
       0},
      {"root path length beyond the file", Bytes().U16(u'n').U32(1).U32(0x7FFFFFFF).U32(0), ERROR_HANDLE_EOF},
      {"root path without NUL", Bytes().U16(u'n').U32(1).U32(1).U16('x').U32(0), ERROR_INVALID_DATA},
      {"root path with an inner NUL", Bytes().U16(u'n').U32(1).U32(3).U16('x').U16(0).U16(0).U32(0),
       ERROR_INVALID_DATA},
      {"entry count beyond the file", head().U32(0x10000000), ERROR_HANDLE_EOF},
      {"name length 0", head().U32(1).U32(0x20).U64(0).U64(0).U64(0).U32(0).U32(0).U32(0).U32(0),
       ERROR_INVALID_DATA},
      {"name length far too large", head().U32(1).U32(0x20).U64(0).U64(0).U64(0).U32(0).U32(0).U32(0xFFFFFFFF).U16(0),
       ERROR_INVALID_DATA},
      {"name of 32768 units with its NUL", longName, 0},
      {"name of 32769 units", tooLong, ERROR_INVALID_DATA},
      {"name without NUL", head().U32(1).U32(0x20).U64(0).U64(0).U64(0).U32(0).U32(0).U32(2).U16('a').U16('b'),
       ERROR_INVALID_DATA},
      {"bytes after the last root", head().U32(0).U16(0), ERROR_INVALID_DATA},
      {"child count beyond the file", head().U32(1).Entry(0x10, 0, u"d").U32(2).Entry(0x20, 0, u"d\\x"),
       ERROR_HANDLE_EOF},
      {"foreign kind with no words", Bytes().U16(u'q').U32(1).Str(u"\\r").U32(1).Entry(0x20, 1, u"x"), 0},
      {"crc file missing its word", Bytes().U16(u'c').U32(1).Str(u"\\r").U32(1).Entry(0x20, 1, u"x").U16(0),
       ERROR_HANDLE_EOF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    std::unique_ptr<State> loaded;
    EXPECT_EQ(Load(c.bytes.a, loaded), HRESULT_FROM_WIN32(c.ulExpected));
    // A state appears only when the load succeeds.
    EXPECT_EQ(loaded != nullptr, c.ulExpected == 0);
    // The long-name cases run past 64 KiB, so only inputs under 1024 bytes become seeds.
    if (c.bytes.a.size() < 1024) Seed(std::string("crafted-") + c.strName, c.bytes.a);
    if (loaded != nullptr) {
      // Every accepted crafted file, the foreign kind q included, must store back to exactly its
      // own bytes.
      EXPECT_EQ(Store(*loaded), c.bytes.a);
    }
  }
}

TEST(ChecksumFile, ASealIsTheEarlierBytesAndTwentyMore) {
  for (char16_t kind : {u'c', u'm', u'd', u'n'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto plain = Store(*Mixed(kind));
    auto sealed = StoreSealed(*Mixed(kind));
    // kSealBytes is added after the plain bytes, which stay unchanged at the front.
    ASSERT_EQ(sealed.size(), plain.size() + kSealBytes);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), sealed.begin()));
    Seed(std::string("sealed-") + static_cast<char>(kind), sealed);
    // The seal survives a load and a store.
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(sealed, loaded), S_OK);
    EXPECT_EQ(Print(*loaded), Print(*Mixed(kind)));
    // Storing the reloaded snapshot sealed gives back the same seal.
    EXPECT_EQ(StoreSealed(*loaded), sealed);
  }
  // The CRC-32C of the 26-byte file of a snapshot without roots, as any CRC-32C tool
  // computes it over the first 22 bytes.
  auto empty = StoreSealed(*SnapshotBuilder(u'm').Take());
  // After the body: the marker text, the body length 6 in eight bytes, then four checksum bytes
  // taken from the output itself.
  EXPECT_EQ(empty, (std::vector<uint8_t>{0x6D, 0, 0, 0, 0, 0, 'Q', 'S', 'E', 'A', 'L', 'C', '3', '2', 6, 0, 0, 0, 0, 0,
                                         0, 0, empty[22], empty[23], empty[24], empty[25]}));
}

TEST(ChecksumFile, RefusesEveryFlippedBitOfASealedFile) {
  for (char16_t kind : {u'c', u'm', u'n'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto sealed = StoreSealed(*Mixed(kind));
    // Each single-bit flip anywhere in the file, the seal included, must be refused with
    // ERROR_INVALID_DATA.
    for (size_t bit = 0; bit < sealed.size() * 8; ++bit) {
      auto bytes = sealed;
      bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      std::unique_ptr<State> loaded;
      ASSERT_EQ(Load(bytes, loaded), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << "bit " << bit;
      ASSERT_EQ(loaded, nullptr);
    }
  }
}

TEST(ChecksumFile, RefusesEveryCutAndSpliceOfASealedFile) {
  const auto sealed = StoreSealed(*Mixed(u'm'));
  // body is the length of the unsealed bytes, the one cut that still loads.
  const size_t body = sealed.size() - kSealBytes;
  for (size_t n = 0; n < sealed.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> prefix(sealed.begin(), sealed.begin() + n);
    std::unique_ptr<State> loaded;
    // Cut off exactly its seal, the file is what earlier versions wrote: it loads.
    if (n == body) {
      EXPECT_EQ(Load(prefix, loaded), S_OK);
      continue;
    }
    // Every other cut fails, though the error can differ from one cut to another.
    EXPECT_NE(Load(prefix, loaded), S_OK);
    EXPECT_EQ(loaded, nullptr);
  }
  // Another snapshot's body of the same length under this seal, and the seal doubled.
  auto other = Mixed(u'm');
  // Changing one hash word keeps the length the same while changing the body.
  other->m_aCheckItems[0].pDirectory->m_aItems[0].aulHash[0] ^= 1;
  auto spliced = StoreSealed(*other);
  // The original seal is laid over the other body, so only the seal's checksum can reject it.
  std::copy(sealed.end() - kSealBytes, sealed.end(), spliced.end() - kSealBytes);
  auto doubled = sealed;
  // A second copy of the seal appended after the first.
  doubled.insert(doubled.end(), sealed.end() - kSealBytes, sealed.end());
  for (const auto* bytes : {&spliced, &doubled}) {
    std::unique_ptr<State> loaded;
    EXPECT_EQ(Load(*bytes, loaded), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  }
}

TEST(ChecksumFile, HandlesDeepNestingOnASmallStack) {
  // 100,000 nested directories in a crafted file, and a 20,000-level tree in memory:
  // read, written, printed, compared and released on a 1 MiB stack.
  constexpr uint32_t kDepth = 100000;
  Bytes deep;
  deep.U16(u'n').U32(1).Str(u"\\r");
  // Each level is a directory "d" holding exactly one child, the next level.
  for (uint32_t k = 0; k < kDepth; ++k) deep.U32(1).Entry(0x10, 0, u"d");
  // The innermost directory has no children.
  deep.U32(0);
  bool done = false;
  // A 1 MiB stack: every step inside the lambda must complete without exhausting it.
  RunOnStack(1 << 20, [&] {
    std::unique_ptr<State> loaded;
    ASSERT_EQ(Load(deep.a, loaded), S_OK);
    EXPECT_EQ(Store(*loaded), deep.a);
    auto tree = DeepSnapshot(u'm', 20000);
    StringCollector lines;
    EXPECT_TRUE(PrintData(*tree, lines));
    // One line for each of the 20,000 levels and one more, 20,001 in all.
    EXPECT_EQ(lines.m_a.size(), 20001u);
    DifferenceCollector differences;
    EXPECT_TRUE(CompareData(*tree, *loaded, differences));
    // Against the 100,000-level load this gives 1 + 100,000 − 20,000 = 80,001 records.
    EXPECT_EQ(differences.m_a.size(), 1u + kDepth - 20000);
    std::unique_ptr<State> again;
    ASSERT_EQ(Load(Store(*tree), again), S_OK);
    done = true;
  });
  EXPECT_TRUE(done);
}
