// Snapshots of random trees through the checksum file and back: storing what was
// loaded (or packed in place) gives the same bytes, and a snapshot compared with itself or with its loaded
// copy has no differences. Names mix case-only twins, lone surrogates (names that are
// not valid UTF-8 on disk), characters beyond the BMP and deep chains up to the
// longest path a name may hold.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ByteWriter.h"
#include "SnapshotBuilder.h"
#include "checksumfile/ChecksumFileReader.h"
#include "checksumfile/ChecksumFileWriter.h"
#include "checksumfile/MemoryStreams.h"
#include "commands/CompareData.h"
#include "commands/GetItems.h"
#include "commands/PrintData.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

std::vector<uint8_t> Store(const State& p_state, SealMode p_eSeal) {
  MemoryTarget target;
  EXPECT_EQ(WriteChecksumFile(p_state, target, p_eSeal), S_OK);
  return target.m_aBytes;
}

std::unique_ptr<State> Load(const std::vector<uint8_t>& p_bytes) {
  MemorySource source(p_bytes.data(), p_bytes.size());
  std::unique_ptr<State> state;
  EXPECT_EQ(ReadChecksumFile(source, state), S_OK);
  return state;
}

std::vector<std::u16string> Print(const State& p_state) {
  StringCollector out;
  PrintData(p_state, out);
  return out.m_a;
}

std::vector<std::u16string> Differences(const State& p_first, const State& p_second) {
  DifferenceCollector differences;
  EXPECT_TRUE(CompareData(p_first, p_second, differences, true));
  return differences.m_a;
}

// A name of 1 to 6 units; few letters, so case-only twins are common.
std::u16string RandomName(std::mt19937& p_random) {
  static const char16_t kUnits[] = {u'a', u'A', u'b', u'B', u'.', u'-', 0xe9, 0xc9, 0x4e2d, 0xd800, 0xdfff};
  std::u16string name;
  const int length = 1 + static_cast<int>(p_random() % 6);
  for (int k = 0; k < length; ++k) {
    if (p_random() % 12 == 0) {
      name += u"\U0001F600";
    } else {
      name.push_back(kUnits[p_random() % (sizeof(kUnits) / sizeof(kUnits[0]))]);
    }
  }
  return name;
}

void RandomLevel(SnapshotBuilder& p_builder, const Level& p_level, std::mt19937& p_random, int p_nDepth) {
  std::set<std::u16string> taken;
  const int count = static_cast<int>(p_random() % 7);
  for (int k = 0; k < count; ++k) {
    std::u16string name = RandomName(p_random);
    if (!taken.insert(name).second) continue;
    if (p_nDepth < 5 && p_random() % 3 == 0) {
      RandomLevel(p_builder, p_builder.Dir(p_level, name), p_random, p_nDepth + 1);
    } else {
      const uint64_t size = p_random() % 4 == 0 ? (static_cast<uint64_t>(p_random()) << 20) : p_random() % 5000;
      auto word = [&p_random] { return static_cast<uint32_t>(p_random()); };
      p_builder.File(p_level, name, size, {word(), word(), word(), word(), word(), word(), word(), word()}, p_random(),
                     p_random());
    }
  }
}

std::unique_ptr<State> RandomSnapshot(char16_t p_cKind, std::mt19937& p_random) {
  SnapshotBuilder builder(p_cKind);
  const int roots = 1 + static_cast<int>(p_random() % 3);
  for (int r = 0; r < roots; ++r) RandomLevel(builder, builder.Root(u"/r" + RandomName(p_random)), p_random, 0);
  return builder.Take();
}

void ExpectRoundTrip(const State& p_state) {
  EXPECT_TRUE(Differences(p_state, p_state).empty());
  for (SealMode seal : {SealMode::Sealed, SealMode::Unsealed}) {
    const std::vector<uint8_t> bytes = Store(p_state, seal);
    std::unique_ptr<State> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Store(*loaded, seal), bytes);
    EXPECT_EQ(Print(*loaded), Print(p_state));
    EXPECT_TRUE(Differences(p_state, *loaded).empty());
    EXPECT_TRUE(Differences(*loaded, *loaded).empty());
  }
}

TEST(SnapshotRoundTrip, RandomTreesStoreLoadAndCompareUnchanged) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    for (char16_t kind : {u'c', u'm', u'd', u'n', u's'}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", kind " << static_cast<char>(kind));
      std::unique_ptr<State> state = RandomSnapshot(kind, random);
      ExpectRoundTrip(*state);
      // Packed in place, as a scan's snapshot is when complete, it shows the same.
      const std::vector<uint8_t> bytes = Store(*state, SealMode::Unsealed);
      const std::vector<std::u16string> lines = Print(*state);
      state->Pack();
      EXPECT_EQ(Store(*state, SealMode::Unsealed), bytes);
      EXPECT_EQ(Print(*state), lines);
      if (HasFailure()) return;
    }
  }
}

TEST(SnapshotRoundTrip, KeepsPathsUpToTheLongestName) {
  // A chain of directories whose file's path below the root is exactly 32767 units,
  // the most a stored name holds; every level's path is printed whole.
  SnapshotBuilder builder(u'm');
  Level level = builder.Root(u"/long");
  const std::u16string segment(250, u'x');
  uint32_t length = 0;
  uint32_t levels = 0;
  while (length + segment.size() + 1 + 1 + 100 < 32767) {
    level = builder.Dir(level, segment);
    length += static_cast<uint32_t>(segment.size()) + 1;
    ++levels;
  }
  builder.File(level, std::u16string(32767 - length, u'f'), 7, {1, 2, 3, 4});
  std::unique_ptr<State> state = builder.Take();
  ExpectRoundTrip(*state);
  ItemCollector items;
  GetItems(*state, items);
  ASSERT_EQ(items.m_a.size(), levels + 1);
  EXPECT_EQ(items.m_a.back().strPath.size(), std::u16string(Native(u"/long")).size() + 1 + 32767);
  EXPECT_EQ(items.m_a.back().strPath.substr(items.m_a.back().strPath.size() - 3), u"fff");
}

TEST(SnapshotRoundTrip, TellsCaseOnlyTwinsApart) {
  // Names that differ in the case of ASCII letters alone sort together; each keeps its
  // own words, and a change to one of them is reported for that one.
  auto build = [](uint32_t p_ulWord) {
    SnapshotBuilder builder(u'm');
    Level root = builder.Root(u"/case");
    builder.File(root, u"Name", 1, {1, 1, 1, 1});
    builder.File(root, u"name", 1, {2, p_ulWord, 2, 2});
    builder.File(root, u"NAME", 1, {3, 3, 3, 3});
    Level dir = builder.Dir(root, u"nAme");
    builder.File(dir, u"\xd800x", 2, {4, 4, 4, 4});
    return builder.Take();
  };
  auto first = build(2);
  ExpectRoundTrip(*first);
  auto second = build(9);
  EXPECT_EQ(Differences(*first, *second), std::vector<std::u16string>{u"* " + Native(u"/case/name")});
}

TEST(SnapshotRoundTrip, KeepsStoredPathsThatDoNotContinueTheirLevel) {
  // A file may name an entry by any path: one that is not its level's path and a name
  // reads back as stored, and does not disturb the paths of its siblings after it.
  const std::u16string sep(1, u'\\');
  Bytes file;
  file.U16(u'm').U32(1).Str(u"\\r").U32(2);
  file.Entry(0x10, 0, u"a").U32(5);
  file.Entry(0x20, 1, u"elsewhere" + sep + u"x").U32(1).U32(2).U32(3).U32(4);
  file.Entry(0x20, 1, u"A" + sep + u"case").U32(1).U32(2).U32(3).U32(4);
  file.Entry(0x20, 1, u"a" + sep).U32(1).U32(2).U32(3).U32(4);
  file.Entry(0x10, 0, u"other").U32(1);
  file.Entry(0x20, 1, u"other" + sep + u"deep" + sep + u"y").U32(1).U32(2).U32(3).U32(4);
  file.Entry(0x20, 1, u"a" + sep + u"z").U32(1).U32(2).U32(3).U32(4);
  file.Entry(0x20, 1, u"b").U32(1).U32(2).U32(3).U32(4);
  std::unique_ptr<State> loaded = Load(file.a);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Store(*loaded, SealMode::Unsealed), file.a);
  ItemCollector items;
  GetItems(*loaded, items);
  std::vector<std::u16string> paths;
  for (const CollectedItem& item : items.m_a) {
    std::u16string path = item.strPath.substr(3);
    std::replace(path.begin(), path.end(), kPathSeparator, u'\\');
    paths.push_back(path);
  }
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"a", u"elsewhere" + sep + u"x", u"A" + sep + u"case", u"a" + sep,
                                                u"other", u"other" + sep + u"deep" + sep + u"y", u"a" + sep + u"z",
                                                u"b"}));
  EXPECT_TRUE(Differences(*loaded, *loaded).empty());
}

}  // namespace
