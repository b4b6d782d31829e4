// Compare-Data over snapshots built in memory.
#include <gtest/gtest.h>

#include "SnapshotBuilder.h"
#include "scan/SidTable.h"
#include "commands/CompareData.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using Lines = std::vector<std::u16string>;

// Runs CompareData with its default flags and expects true, meaning no sink call stopped the walk.
// Only the record lines are returned; the change masks and moves the collector also gathers are
// dropped.
Lines Compare(const State& p_first, const State& p_second) {
  DifferenceCollector out;
  EXPECT_TRUE(CompareData(p_first, p_second, out));
  return out.m_a;
}

// A tree that the cases below vary: same shape in both snapshots unless a case says.
void Base(SnapshotBuilder& b, Level root) {
  // Build order matters here: the root holds a, d and z in that order, and d holds e before f. The
  // depth test reaches d and e by item index 1 and 0, so reordering these calls would point it at
  // the wrong directories.
  b.File(root, u"a", 1, {1, 1, 1, 1});
  Level d = b.Dir(root, u"d");
  Level e = b.Dir(d, u"e");
  b.File(e, u"g", 3, {3, 3, 3, 3});
  b.File(d, u"f", 2, {2, 2, 2, 2});
  b.File(root, u"z", 4, {4, 4, 4, 4});
}

}  // namespace

TEST(CompareData, FindsNothingBetweenEqualSnapshots) {
  // Every kind letter is tried with both snapshots of that kind. SCOPED_TRACE prints the letter as
  // its code number, so a failure names the kind that broke.
  for (char16_t kind : {u'c', u'm', u'd', u'n'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SnapshotBuilder b1(kind), b2(kind);
    Base(b1, b1.Root(u"/r"));
    Base(b2, b2.Root(u"/r"));
    EXPECT_EQ(Compare(*b1.Take(), *b2.Take()), Lines{});
  }
}

TEST(CompareData, ReportsNewAndMissingSubtreesAtEveryDepth) {
  // The extra subtree sits at depth 0, 1 and 2; the second snapshot's root path
  // prefixes every code.
  for (int depth = 0; depth < 3; ++depth) {
    SCOPED_TRACE(depth);
    SnapshotBuilder small(u'm'), large(u'm');
    Base(small, small.Root(u"/one"));
    Level root = large.Root(u"/two");
    Base(large, root);
    Level at = root;
    // A Level pairs a directory with the path prefix of its items. The prefix is written with "/"
    // and passed through Native, like every expected path in these tests.
    if (depth >= 1) at = {root.pDirectory->m_aItems[1].pDirectory, Native(u"d/")};
    if (depth >= 2) at = {at.pDirectory->m_aItems[0].pDirectory, Native(u"d/e/")};
    // x is built with 1, then y, then 3. The expected lines list 1, 3, y and then y's contents, so
    // records follow name order and not build order, with each directory followed at once by its
    // contents.
    Level x = large.Dir(at, u"x");
    large.File(x, u"1", 1);
    large.File(large.Dir(x, u"y"), u"2", 1);
    large.File(x, u"3", 1);
    auto first = small.Take();
    auto second = large.Take();
    // For example, at depth 2 p is "/two/d/e/", and the first expected line is "+ /two/d/e/x".
    std::u16string p = Native(u"/two/") + at.strPrefix;
    Lines added{u"+ " + p + u"x", u"+ " + p + Native(u"x/1"), u"+ " + p + Native(u"x/3"), u"+ " + p + Native(u"x/y"),
                u"+ " + p + Native(u"x/y/2")};
    EXPECT_EQ(Compare(*first, *second), added);
    Lines missing;
    // Swaps the leading "+" for "-" and keeps the space and the path, so the records are expected
    // in the same order.
    for (const auto& line : added) missing.push_back(u"-" + line.substr(1));
    // Reversed, the root path is the smaller snapshot's.
    for (auto& line : missing) line.replace(2, 4, Native(u"/one"));
    EXPECT_EQ(Compare(*second, *first), missing);
  }
}

// A name that is a directory on one side and a file on the other is reported as a removal plus an
// addition of that name. The directory's subtree is reported with the side that holds it.
TEST(CompareData, SwapsADirectoryAndAFileOfTheSameName) {
  SnapshotBuilder withDir(u'c'), withFile(u'c');
  Level r1 = withDir.Root(u"/r");
  withDir.File(r1, u"a", 1, {1});
  Level n = withDir.Dir(r1, u"n");
  withDir.File(withDir.Dir(n, u"deep"), u"x", 1);
  withDir.File(n, u"y", 1);
  withDir.File(r1, u"o", 1);
  Level r2 = withFile.Root(u"/r");
  withFile.File(r2, u"a", 1, {1});
  withFile.File(r2, u"n", 1);
  withFile.File(r2, u"o", 1);
  auto dirSide = withDir.Take();
  auto fileSide = withFile.Take();
  // Only the two records of the name itself carry the change of kind.
  DifferenceCollector out;
  EXPECT_TRUE(CompareData(*dirSide, *fileSide, out));
  // The directory side's subtree follows its "-" record, and the file's "+" comes last. Only the
  // two records of n carry kChangeKind; the subtree records carry 0.
  EXPECT_EQ(out.m_a, Native(Lines{u"- /r/n", u"- /r/n/deep", u"- /r/n/deep/x", u"- /r/n/y", u"+ /r/n"}));
  // m_aChanges runs parallel to m_a, one change mask per record, index by index.
  EXPECT_EQ(out.m_aChanges, (std::vector<uint32_t>{kChangeKind, 0, 0, 0, kChangeKind}));
  DifferenceCollector back;
  EXPECT_TRUE(CompareData(*fileSide, *dirSide, back));
  // Reversed, the "-" of the file comes first, then the "+" of the directory and its contents.
  EXPECT_EQ(back.m_a, Native(Lines{u"- /r/n", u"+ /r/n", u"+ /r/n/deep", u"+ /r/n/deep/x", u"+ /r/n/y"}));
  EXPECT_EQ(back.m_aChanges, (std::vector<uint32_t>{kChangeKind, kChangeKind, 0, 0, 0}));
}

// "Readme.TXT" and "README.txt" differ only in ASCII case, so they are paired. Their sizes differ
// (1 against 2), so they yield one "*" record spelled as in the second snapshot. "Ärger" and
// "ärger" differ in a non-ASCII letter, so they stay unpaired: a "-" and a "+".
TEST(CompareData, MatchesNamesByAsciiCaseOnly) {
  SnapshotBuilder b1(u'n'), b2(u'n');
  Level r1 = b1.Root(u"/r");
  b1.File(r1, u"Readme.TXT", 1);
  b1.File(r1, u"Ärger", 1);
  Level r2 = b2.Root(u"/r");
  b2.File(r2, u"README.txt", 2);
  b2.File(r2, u"ärger", 1);
  EXPECT_EQ(Compare(*b1.Take(), *b2.Take()), Native(Lines{u"* /r/README.txt", u"- /r/Ärger", u"+ /r/ärger"}));
}

TEST(CompareData, ComparesFilesOnWhatBothKindsCarry) {
  // The changes of the one record, or none when the files count as equal.
  constexpr uint32_t S = kChangeSize, C = kChangeChecksum, T0 = kChangeCreationTime, T1 = kChangeLastWriteTime;
  // The first file is always size 10, words {1,2,3,4}, created 100, modified 200. Each row sets
  // only the second side's size, word 0, word 3, times and attributes. Traced through the rows:
  // kind c compares word 0 but not word 3. Kind m compares word 3 and ignores times. Kind d
  // compares times and not words. Mixed kinds and kind n compare size only. Attributes alone
  // change nothing.
  struct Case {
    const char* strName;
    char16_t cFirst, cSecond;
    uint64_t ullSize2;
    uint32_t ulWord0, ulWord3;
    uint64_t ullCreated2, ullModified2;
    uint32_t ulAttributes2;
    uint32_t ulChanges;
  } cases[] = {
      {"same", u'm', u'm', 10, 1, 4, 100, 200, 0x20, 0},
      {"size, kind n", u'n', u'n', 11, 1, 4, 100, 200, 0x20, S},
      {"size, mixed kinds", u'c', u'd', 9, 1, 4, 100, 200, 0x20, S},
      {"crc word 0", u'c', u'c', 10, 9, 4, 100, 200, 0x20, C},
      {"crc word 0 and size", u'c', u'c', 11, 9, 4, 100, 200, 0x20, S | C},
      {"crc ignores word 3", u'c', u'c', 10, 1, 9, 100, 200, 0x20, 0},
      {"md5 word 3", u'm', u'm', 10, 1, 9, 100, 200, 0x20, C},
      {"md5 ignores times", u'm', u'm', 10, 1, 9, 101, 201, 0x20, C},
      {"md5 against crc: size only", u'm', u'c', 10, 9, 9, 100, 200, 0x20, 0},
      {"crc against none", u'c', u'n', 10, 9, 4, 100, 200, 0x20, 0},
      {"date: created", u'd', u'd', 10, 1, 4, 101, 200, 0x20, T0},
      {"date: modified", u'd', u'd', 10, 1, 4, 100, 201, 0x20, T1},
      {"date: everything", u'd', u'd', 12, 1, 4, 101, 201, 0x20, S | T0 | T1},
      {"date: attributes alone", u'd', u'd', 10, 1, 4, 100, 200, 0x21, 0},
      {"date against md5: no times", u'd', u'm', 10, 9, 9, 101, 201, 0x20, 0},
      {"none ignores times and words", u'n', u'n', 10, 9, 9, 101, 201, 0x20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    SnapshotBuilder b1(c.cFirst), b2(c.cSecond);
    // The first side leaves attributes to the builder's default, and the second passes them
    // explicitly. The "attributes alone" row is the only one that passes 0x21 instead of 0x20.
    b1.File(b1.Root(u"/r"), u"f", 10, {1, 2, 3, 4}, 100, 200);
    b2.File(b2.Root(u"/r"), u"f", c.ullSize2, {c.ulWord0, 2, 3, c.ulWord3}, c.ullCreated2, c.ullModified2,
            c.ulAttributes2);
    DifferenceCollector out;
    EXPECT_TRUE(CompareData(*b1.Take(), *b2.Take(), out));
    // A zero mask means no record at all, never a "*" record with an empty mask.
    EXPECT_EQ(out.m_a, c.ulChanges != 0 ? Native(Lines{u"* /r/f"}) : Lines{});
    EXPECT_EQ(out.m_aChanges, c.ulChanges != 0 ? std::vector<uint32_t>{c.ulChanges} : std::vector<uint32_t>{});
  }
}

// The neighbour g is the control. It must never show up, even when f is reported with nothing but
// kChangeNotCompared.
TEST(CompareData, ReportsAFileNotReadOnEitherSideAsNotCompared) {
  // A file held as not read has no content to compare: it is reported, with what else
  // differs, even where every stored byte of both entries is the same, and its
  // unchanged neighbour is not. Kinds that differ compare no content at all.
  constexpr uint32_t N = kChangeNotCompared, S = kChangeSize, T1 = kChangeLastWriteTime;
  // Only the not-read bit is set, and every other field is zero.
  const ENTRY_METADATA notRead{kMetadataNotRead, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* strName;
    char16_t cFirst, cSecond;
    bool bFirstNotRead, bSecondNotRead;
    uint64_t ullSize2, ullModified2;
    uint32_t ulChanges;
  } cases[] = {
      {"both not read, alike", u'm', u'm', true, true, 10, 200, N},
      {"read before, not now", u'm', u'm', false, true, 10, 200, N},
      {"not read before, read now", u's', u's', true, false, 10, 200, N},
      {"grown", u'c', u'c', false, true, 11, 200, N | S},
      {"date kind: written", u'd', u'd', true, true, 10, 201, N | T1},
      {"kinds differ", u'm', u'c', true, false, 10, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    // Every case runs once as built and once after Pack on both states. Packing must not change a
    // single record or mask.
    for (bool packed : {false, true}) {
      SnapshotBuilder b1(c.cFirst), b2(c.cSecond);
      Level r1 = b1.Root(u"/r"), r2 = b2.Root(u"/r");
      // A file not read keeps zero words, as a scan leaves it.
      if (c.bFirstNotRead) SnapshotBuilder::Meta(b1.File(r1, u"f", 10, {}, 100, 200), notRead);
      else b1.File(r1, u"f", 10, {1, 2, 3, 4}, 100, 200);
      if (c.bSecondNotRead) SnapshotBuilder::Meta(b2.File(r2, u"f", c.ullSize2, {}, 100, c.ullModified2), notRead);
      else b2.File(r2, u"f", c.ullSize2, {1, 2, 3, 4}, 100, c.ullModified2);
      b1.File(r1, u"g", 5, {5, 5, 5, 5}, 100, 200);
      b2.File(r2, u"g", 5, {5, 5, 5, 5}, 100, 200);
      auto first = b1.Take();
      auto second = b2.Take();
      if (packed) {
        first->Pack();
        second->Pack();
      }
      DifferenceCollector out;
      // Moves are requested here too, yet f still comes out as a "*" record rather than a move.
      EXPECT_TRUE(CompareData(*first, *second, out, kCompareMoves));
      EXPECT_EQ(out.m_a, c.ulChanges != 0 ? Native(Lines{u"* /r/f"}) : Lines{});
      EXPECT_EQ(out.m_aChanges, c.ulChanges != 0 ? std::vector<uint32_t>{c.ulChanges} : std::vector<uint32_t>{});
    }
  }
}

// A rename whose file is not read on one side must not be paired by content. It stays a "+" and a
// "-" in name order, and m_aMoves stays empty.
TEST(CompareData, NeverPairsAFileNotReadAsAMove) {
  // Renamed and not read on either side: a '-' and a '+', never a move.
  for (bool notReadFirst : {false, true}) {
    SCOPED_TRACE(notReadFirst);
    SnapshotBuilder b1(u'm'), b2(u'm');
    auto& from = b1.File(b1.Root(u"/r"), u"old", 5, {});
    auto& to = b2.File(b2.Root(u"/r"), u"new", 5, {});
    SnapshotBuilder::Meta(notReadFirst ? from : to, ENTRY_METADATA{kMetadataNotRead, 0, 0, 0, 0, 0, 0, 0});
    auto first = b1.Take();
    auto second = b2.Take();
    DifferenceCollector out;
    EXPECT_TRUE(CompareData(*first, *second, out, kCompareMoves));
    EXPECT_EQ(out.m_a, Native(Lines{u"+ /r/new", u"- /r/old"}));
    EXPECT_TRUE(out.m_aMoves.empty());
  }
}

// The two directories differ only in the attribute value passed to Dir, and no record results.
TEST(CompareData, NeverReportsADirectoryAsChanged) {
  SnapshotBuilder b1(u'd'), b2(u'd');
  b1.Dir(b1.Root(u"/r"), u"s", 0x10);
  b2.Dir(b2.Root(u"/r"), u"s", 0x12);
  EXPECT_EQ(Compare(*b1.Take(), *b2.Take()), Lines{});
}

// Roots pair by index, not by path. /a pairs with /A2, and since both hold an equal x, that pair
// yields nothing.
TEST(CompareData, PairsRootsByPosition) {
  SnapshotBuilder b1(u'n'), b2(u'n');
  b1.File(b1.Root(u"/a"), u"x", 1);
  b1.File(b1.Root(u"/b"), u"y", 1);
  b2.File(b2.Root(u"/A2"), u"x", 1);
  b2.File(b2.Root(u"/extra"), u"q", 1);
  b2.File(b2.Root(u"/more"), u"w", 1);
  auto two = b1.Take();
  auto three = b2.Take();
  // Root 1 pairs /b with /extra; the third root of the second snapshot is not visited.
  EXPECT_EQ(Compare(*two, *three), Native(Lines{u"+ /extra/q", u"- /extra/y"}));
  // With fewer roots in the second snapshot, an unpaired root is missing under its own path.
  EXPECT_EQ(Compare(*three, *two), Native(Lines{u"- /b/q", u"+ /b/y", u"- /more/w"}));
}

TEST(CompareData, HandlesEmptyLevelsAndStops) {
  SnapshotBuilder b1(u'n'), b2(u'n');
  b1.Root(u"/r");
  Level r2 = b2.Root(u"/r");
  for (char16_t c = u'a'; c <= u'e'; ++c) b2.File(r2, std::u16string(1, c), 1);
  auto empty = b1.Take();
  auto five = b2.Take();
  EXPECT_EQ(Compare(*empty, *empty), Lines{});
  // Comparing an empty root with one holding a to e yields one record per file, five in all.
  EXPECT_EQ(Compare(*empty, *five).size(), 5u);
  struct StopAfterTwo : DifferenceSink {
    // The first Write returns true (n becomes 1) and the second returns false (n becomes 2).
    // CompareData must then return false and make no third call, so n stays at 2.
    bool Write(const char16_t*, uint32_t, char16_t, uint32_t) override { return ++n < 2; }
    int n = 0;
  } sink;
  EXPECT_FALSE(CompareData(*empty, *five, sink));
  EXPECT_EQ(sink.n, 2);
}

namespace {

using Moves = std::vector<std::pair<std::u16string, std::u16string>>;

// Takes the pairs by value and converts both paths of each pair, the same way expected record
// lines are converted.
Moves NativeMoves(Moves p_a) {
  for (auto& move : p_a) move = {Native(move.first), Native(move.second)};
  return p_a;
}

// p_records are written with "/" between the components.
Moves MovesOf(const State& p_first, const State& p_second, const Lines& p_records) {
  // Runs once with move detection and once without. Move detection may only add pairs to m_aMoves;
  // it must never alter the records themselves.
  DifferenceCollector out;
  EXPECT_TRUE(CompareData(p_first, p_second, out, true));
  EXPECT_EQ(out.m_a, Native(p_records));
  // Without move detection the records are the same, and no move is reported.
  DifferenceCollector plain;
  EXPECT_TRUE(CompareData(p_first, p_second, plain));
  EXPECT_EQ(plain.m_a, out.m_a);
  EXPECT_TRUE(plain.m_aMoves.empty());
  // Each move is the pair of its "-" record and its "+" record, as written by the collector.
  return out.m_aMoves;
}

}  // namespace

// report.txt becomes Bericht.txt with equal size and words. deep.bin goes from the removed old
// into the new new/sub. same.txt keeps its name but changes words, so it stays a "*" record and is
// no move.
TEST(CompareData, PairsMovedFilesByContent) {
  // Renamed in place, moved into a new directory out of a missing one, and a file
  // whose content changed, which is no move.
  SnapshotBuilder b1(u'm'), b2(u'm');
  Level r1 = b1.Root(u"/r");
  b1.File(r1, u"report.txt", 5, {1, 2, 3, 4});
  b1.File(b1.Dir(r1, u"old"), u"deep.bin", 7, {7, 7, 7, 7});
  b1.File(r1, u"same.txt", 3, {3, 3, 3, 3});
  Level r2 = b2.Root(u"/r");
  b2.File(r2, u"Bericht.txt", 5, {1, 2, 3, 4});
  b2.File(b2.Dir(b2.Dir(r2, u"new"), u"sub"), u"other-name", 7, {7, 7, 7, 7});
  b2.File(r2, u"same.txt", 3, {1, 2, 3, 4});
  // Moves are listed in the order of their "+" records. Bericht.txt comes first, even though
  // report.txt's removal is recorded after old/deep.bin.
  EXPECT_EQ(MovesOf(*b1.Take(), *b2.Take(),
                    Lines{u"+ /r/Bericht.txt", u"+ /r/new", u"+ /r/new/sub", u"+ /r/new/sub/other-name", u"- /r/old",
                          u"- /r/old/deep.bin", u"- /r/report.txt", u"* /r/same.txt"}),
            NativeMoves(Moves{{u"- /r/report.txt", u"+ /r/Bericht.txt"}, {u"- /r/old/deep.bin", u"+ /r/new/sub/other-name"}}));
}

TEST(CompareData, PairsDuplicatesInRecordOrderAndEachOnce) {
  // Three removed copies of one content, two added: the added ones, in record order,
  // take the earliest removed ones. Same checksum with another size is no move.
  SnapshotBuilder b1(u'c'), b2(u'c');
  Level r1 = b1.Root(u"/r");
  // a1 to a3 are size 4 with word 0 equal to 9, and a4 has the same word at size 5.
  for (const char16_t* name : {u"a1", u"a2", u"a3"}) b1.File(r1, name, 4, {9});
  b1.File(r1, u"a4", 5, {9});
  Level r2 = b2.Root(u"/r");
  b2.File(r2, u"b1", 4, {9, 1, 1, 1});  // words 1 to 3 play no part for kind c
  b2.File(r2, u"b2", 4, {9});
  b2.File(r2, u"b3", 6, {9});
  // b1 takes a1 and b2 takes a2, and a3 is left over. b3 (size 6) and a4 (size 5) match no removal
  // of their own size, so they pair with nothing.
  EXPECT_EQ(MovesOf(*b1.Take(), *b2.Take(),
                    Lines{u"- /r/a1", u"- /r/a2", u"- /r/a3", u"- /r/a4", u"+ /r/b1", u"+ /r/b2", u"+ /r/b3"}),
            NativeMoves(Moves{{u"- /r/a1", u"+ /r/b1"}, {u"- /r/a2", u"+ /r/b2"}}));
}

TEST(CompareData, FindsMovesOnlyBetweenSnapshotsOfOneChecksumKind) {
  // x and y have equal size, word 0 and times. Still, kind m against kind c, two kind d snapshots
  // and two kind n snapshots all yield no move.
  for (auto kinds : {std::pair{u'm', u'c'}, std::pair{u'd', u'd'}, std::pair{u'n', u'n'}}) {
    SCOPED_TRACE(static_cast<int>(kinds.first));
    SnapshotBuilder b1(kinds.first), b2(kinds.second);
    b1.File(b1.Root(u"/r"), u"x", 4, {9}, 100, 200);
    b2.File(b2.Root(u"/r"), u"y", 4, {9}, 100, 200);
    EXPECT_EQ(MovesOf(*b1.Take(), *b2.Take(), Lines{u"- /r/x", u"+ /r/y"}), Moves{});
  }
  // A file that became a directory holding it: the file moved below its old name.
  SnapshotBuilder b1(u'm'), b2(u'm');
  b1.File(b1.Root(u"/r"), u"n", 4, {1, 2, 3, 4});
  // On the second side, n is a directory holding a file n with the old file's content. The removed
  // file pairs with that inner file rather than with the directory of its own name.
  b2.File(b2.Dir(b2.Root(u"/r"), u"n"), u"n", 4, {1, 2, 3, 4});
  EXPECT_EQ(MovesOf(*b1.Take(), *b2.Take(), Lines{u"- /r/n", u"+ /r/n", u"+ /r/n/n"}),
            NativeMoves(Moves{{u"- /r/n", u"+ /r/n/n"}}));
}

namespace {

// Each record as "<code> <name> <first side> | <second side>", a side as
// "size/words/created/modified" or "none".
struct ValueCollector : DifferenceSink {
  // Every record is expected through WriteWithValues. If CompareData called Write instead, this
  // false would stop the walk and the EXPECT_TRUE in the test would fail.
  bool Write(const char16_t*, uint32_t, char16_t, uint32_t) override { return false; }
  bool WriteWithValues(const char16_t* p_str, uint32_t p_n, char16_t p_c, uint32_t, const ChecksumItem* p_pFirst,
                       const ChecksumItem* p_pSecond) override {
    std::u16string path(p_str, p_n);
    // The line holds only the last path component. If the path had no separator, npos + 1 wraps to
    // 0 and the whole path is kept.
    std::string line = std::string(1, static_cast<char>(p_c)) + " " +
                       std::string(path.begin() + static_cast<std::ptrdiff_t>(path.rfind(kPathSeparator) + 1), path.end());
    m_a.push_back(line + " " + Side(p_pFirst) + " | " + Side(p_pSecond));
    return true;
  }
  static std::string Side(const ChecksumItem* p_pItem) {
    if (p_pItem == nullptr) return "none";
    std::string words;
    // Words are joined by commas. A side whose kind keeps no words gives an empty field, for
    // example "10//100/200".
    for (int32_t k = 0; k < p_pItem->nChecksumLength; ++k) words += (k ? "," : "") + std::to_string(p_pItem->pChecksum[k]);
    return std::to_string(p_pItem->ullSize) + "/" + words + "/" + std::to_string(p_pItem->ullTimeCreated) + "/" +
           std::to_string(p_pItem->ullTimeModified);
  }
  std::vector<std::string> m_a;
};

}  // namespace

// The k case shows that a directory record carries no values on either side ("none | none"). The
// file x inside it is reported under its last component only.
TEST(CompareData, HandsOverEachSidesValuesByItsOwnKind) {
  // A changed file, a new one, a missing one, and a file that became a directory with
  // a file in it; each side shows what its own snapshot's kind keeps.
  struct Case {
    char16_t cFirst, cSecond;
    std::vector<std::string> aExpected;
  } cases[] = {
      {u'm', u'm', {"* f 10/1,2,3,4/0/0 | 11/5,6,7,8/0/0", "+ g none | 3/9,9,9,9/0/0", "- k 6/6,6,6,6/0/0 | none", "+ k none | none",
                    "+ x none | 4/4,4,4,4/0/0", "- z 2/2,2,2,2/0/0 | none"}},
      {u'c', u'c', {"* f 10/1/0/0 | 11/5/0/0", "+ g none | 3/9/0/0", "- k 6/6/0/0 | none", "+ k none | none",
                    "+ x none | 4/4/0/0", "- z 2/2/0/0 | none"}},
      {u'd', u'd', {"* f 10//100/200 | 11//101/201", "+ g none | 3//101/201", "- k 6//100/200 | none", "+ k none | none",
                    "+ x none | 4//101/201", "- z 2//100/200 | none"}},
      {u'n', u'n', {"* f 10//0/0 | 11//0/0", "+ g none | 3//0/0", "- k 6//0/0 | none", "+ k none | none",
                    "+ x none | 4//0/0", "- z 2//0/0 | none"}},
      {u'm', u'd', {"* f 10/1,2,3,4/0/0 | 11//101/201", "+ g none | 3//101/201", "- k 6/6,6,6,6/0/0 | none", "+ k none | none",
                    "+ x none | 4//101/201", "- z 2/2,2,2,2/0/0 | none"}},
  };
  for (const Case& c : cases) {
    // Folds both kind letters into one number, the first times 1000 plus the second, so the trace
    // names the pair.
    SCOPED_TRACE(static_cast<int>(c.cFirst) * 1000 + static_cast<int>(c.cSecond));
    SnapshotBuilder b1(c.cFirst), b2(c.cSecond);
    Level r1 = b1.Root(u"/r");
    b1.File(r1, u"f", 10, {1, 2, 3, 4}, 100, 200);
    b1.File(r1, u"k", 6, {6, 6, 6, 6}, 100, 200);
    b1.File(r1, u"z", 2, {2, 2, 2, 2}, 100, 200);
    Level r2 = b2.Root(u"/r");
    b2.File(r2, u"f", 11, {5, 6, 7, 8}, 101, 201);
    b2.File(r2, u"g", 3, {9, 9, 9, 9}, 101, 201);
    b2.File(b2.Dir(r2, u"k"), u"x", 4, {4, 4, 4, 4}, 101, 201);
    ValueCollector out;
    EXPECT_TRUE(CompareData(*b1.Take(), *b2.Take(), out, true));
    EXPECT_EQ(out.m_a, c.aExpected);
  }
}

TEST(CompareData, ComparesTheMetadataBothSidesCarry) {
  const uint32_t both = kMetadataPosix | kMetadataIdentity;
  // base carries both the posix and identity bits. Each row of the table changes one field of it
  // through with or sid.
  const ENTRY_METADATA base{both, 0100755, 1000, 1000, 42, 2049, 1, 500};
  auto with = [&](auto p_change) {
    ENTRY_METADATA m = base;
    p_change(m);
    return m;
  };
  // Owner and group in the SID rows are the numbers Intern returns, stored in ulUid and ulGid.
  // Only those numbers are compared.
  const uint32_t alice = SidTable::Intern(u"S-1-5-21-1-2-3-1001");
  const uint32_t bob = SidTable::Intern(u"S-1-5-21-1-2-3-1002");
  const uint32_t users = SidTable::Intern(u"S-1-5-21-1-2-3-513");
  const ENTRY_METADATA sids{kMetadataSids | kMetadataSecurity, 0, alice, users, 0, 0, 0, 0};
  auto sid = [&](auto p_change) {
    ENTRY_METADATA m = sids;
    p_change(m);
    return m;
  };
  struct Case {
    const char* strName;
    ENTRY_METADATA first, second;
    uint8_t bFirstSecurity, bSecondSecurity;
    uint32_t ulPlain, ulIdentity;  // the changes without and with kCompareIdentity
  } cases[] = {
      {"equal", base, base, 0, 0, 0, 0},
      {"set-uid bit", base, with([](auto& m) { m.ulMode |= 04000; }), 0, 0, kChangeMode, kChangeMode},
      {"owner", base, with([](auto& m) { m.ulUid = 0; }), 0, 0, kChangeOwner, kChangeOwner},
      {"group", base, with([](auto& m) { m.ulGid = 4; }), 0, 0, kChangeGroup, kChangeGroup},
      {"inode", base, with([](auto& m) { m.ullInode = 43; }), 0, 0, 0, kChangeInode},
      {"device", base, with([](auto& m) { m.ullDevice = 2050; }), 0, 0, 0, kChangeInode},
      {"link count", base, with([](auto& m) { m.ullLinks = 2; }), 0, 0, 0, kChangeLinkCount},
      {"change time", base, with([](auto& m) { m.ullChange = 501; }), 0, 0, 0, kChangeChangeTime},
      {"a copy elsewhere", base, with([](auto& m) { m.ullInode = 7, m.ullDevice = 9, m.ullChange = 9; }), 0, 0, 0,
       kChangeInode | kChangeChangeTime},
      {"security", with([](auto& m) { m.ulBits |= kMetadataSecurity; }),
       with([](auto& m) { m.ulBits |= kMetadataSecurity; }), 1, 2, kChangeSecurity, kChangeSecurity},
      {"security on one side only", with([](auto& m) { m.ulBits |= kMetadataSecurity; }), base, 1, 0, 0, 0},
      {"no metadata on one side", base, with([](auto& m) { m = ENTRY_METADATA{}; }), 0, 0, 0, 0},
      {"mode only on one side", with([](auto& m) { m.ulBits = kMetadataPosix, m.ulMode = 0100600; }),
       with([](auto& m) { m.ulBits = kMetadataIdentity; }), 0, 0, 0, 0},
      // Windows: owner and group are SID numbers, a DACL digest beside them.
      {"equal SIDs", sids, sids, 3, 3, 0, 0},
      {"owner SID", sids, sid([&](auto& m) { m.ulUid = bob; }), 3, 3, kChangeOwner, kChangeOwner},
      {"group SID", sids, sid([&](auto& m) { m.ulGid = alice; }), 3, 3, kChangeGroup, kChangeGroup},
      {"DACL", sids, sids, 3, 4, kChangeSecurity, kChangeSecurity},
      {"SIDs on one side only", sids, sid([](auto& m) { m.ulBits = kMetadataSecurity, m.ulUid = m.ulGid = 0; }), 3, 3,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    for (bool packed : {false, true}) {
      SnapshotBuilder b1(u'm'), b2(u'm');
      Level r1 = b1.Root(u"/r"), r2 = b2.Root(u"/r");
      // The same change on a file and on a directory (whose own entry is then reported).
      SnapshotBuilder::Meta(b1.File(r1, u"f", 1, {1, 1, 1, 1}), c.first, c.bFirstSecurity);
      SnapshotBuilder::Meta(b2.File(r2, u"f", 1, {1, 1, 1, 1}), c.second, c.bSecondSecurity);
      b1.Dir(r1, u"s");
      b2.Dir(r2, u"s");
      // Index 1 is the directory s, since f was added first. A metadata change reports the
      // directory's own entry, unlike the attribute-only difference above.
      SnapshotBuilder::Meta(r1.pDirectory->m_aItems[1], c.first, c.bFirstSecurity);
      SnapshotBuilder::Meta(r2.pDirectory->m_aItems[1], c.second, c.bSecondSecurity);
      auto first = b1.Take();
      auto second = b2.Take();
      if (packed) {
        first->Pack();
        second->Pack();
      }
      // The same packed or unpacked pair is compared without flags and with kCompareIdentity. Each
      // run's expected mask comes from the row's matching column.
      for (uint32_t flags : {0u, kCompareIdentity}) {
        const uint32_t expected = flags != 0 ? c.ulIdentity : c.ulPlain;
        DifferenceCollector out;
        EXPECT_TRUE(CompareData(*first, *second, out, flags));
        if (expected == 0) {
          EXPECT_EQ(out.m_a, Lines{});
        } else {
          // File and directory carry the same change, so both records get the same mask.
          EXPECT_EQ(out.m_a, Native(Lines{u"* /r/f", u"* /r/s"}));
          EXPECT_EQ(out.m_aChanges, (std::vector<uint32_t>{expected, expected}));
        }
      }
    }
  }
}
