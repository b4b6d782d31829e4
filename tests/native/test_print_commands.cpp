// Print-Data, Get-Items, Print-Items and Print-Differences over snapshots built in memory.
#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "SnapshotBuilder.h"
#include "commands/GetItems.h"
#include "commands/PrintData.h"
#include "commands/PrintDifferences.h"
#include "commands/PrintItems.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// Returns one string per line that PrintData hands to the collector; expecting true means the
// collector never asked to stop.
std::vector<std::u16string> Print(const State& p_state) {
  StringCollector out;
  EXPECT_TRUE(PrintData(p_state, out));
  return out.m_a;
}

// Print-Items over the records of Get-Items, as the module pipes them.
std::vector<std::u16string> PrintItemsOf(const State& p_state) {
  ItemCollector items;
  EXPECT_TRUE(GetItems(p_state, items));
  StringCollector out;
  RecordingHost host;
  for (const CollectedItem& c : items.m_a) {
    // A record without a checksum passes null words and length -1, so each item carries exactly
    // the record's fields, and the output should match PrintData line for line.
    ChecksumItem item{c.strPath.data(), static_cast<uint32_t>(c.strPath.size()), c.cType, c.ullSize, c.ullCreated,
                      c.ullModified, c.bHasChecksum ? c.aWords.data() : nullptr,
                      c.bHasChecksum ? static_cast<int32_t>(c.aWords.size()) : -1};
    EXPECT_TRUE(PrintItem(item, out, host));
  }
  // Every record from GetItems carries what its kind needs, so PrintItem must report nothing to
  // the host.
  EXPECT_TRUE(host.m_aErrors.empty());
  return out.m_a;
}

// Walk order gives six lines: /d/a.txt, /d/s, /d/s/b.txt, /d/s/empty, /d/zero and /other/root/x.
// Only b.txt has explicit times (0x1d9b1ded53e8000 and 0xabc); the other files take the builder's
// own.
std::unique_ptr<State> Sample(char16_t p_cKind) {
  SnapshotBuilder b(p_cKind);
  Level root = b.Root(u"/d");
  b.File(root, u"a.txt", 5, {0x0a1b2c3d, 0x11, 0x22, 0x33});
  Level s = b.Dir(root, u"s");
  b.File(s, u"b.txt", 1200, {0x00c0ffee, 0, 5, 0xffffffff}, 0x1d9b1ded53e8000, 0xabc);
  b.Dir(s, u"empty");
  b.File(root, u"zero", 0, {5});
  Level second = b.Root(u"/other/root");
  b.File(second, u"x", 7, {1, 2, 3, 4});
  return b.Take();
}

}  // namespace

TEST(PrintData, WritesTheWorkedExampleWithItsLineFeeds) {
  SnapshotBuilder b(u'c');
  Level root = b.Root(u"/d");
  b.File(root, u"a.txt", 5, {0x0a1b2c3d});
  b.File(b.Dir(root, u"s"), u"b.txt", 1200, {0x00c0ffee});
  // A directory line is the bare path, while a file line adds a detail after a line feed and ends
  // with one.
  EXPECT_EQ(Print(*b.Take()), Native({
                                  u"/d/a.txt\n   -> Länge: 5 -> Prüfsumme: 0a1b2c3d\n",
                                  u"/d/s",
                                  u"/d/s/b.txt\n   -> Länge: 1200 -> Prüfsumme: 00c0ffee\n",
                              }));
}

// Kind 'c' prints the first word as eight hex digits, and 'm' prints all four. Kind 'd' prints
// creation and modification times in unpadded hex. Kinds 'n', an unknown 'x' and 0 print the
// length alone.
TEST(PrintData, FormatsTheDetailOfEveryKind) {
  // strZero: the empty file, whose only set word is 5 (zero padded to 8 digits).
  struct Case {
    char16_t cKind;
    std::u16string strDetail;
    std::u16string strZero;
  } cases[] = {
      {u'c', u"\n   -> Länge: 1200 -> Prüfsumme: 00c0ffee\n", u"\n   -> Länge: 0 -> Prüfsumme: 00000005\n"},
      {u'm', u"\n   -> Länge: 1200 -> Prüfsumme: 00c0ffee 00000000 00000005 ffffffff\n",
       u"\n   -> Länge: 0 -> Prüfsumme: 00000005 00000000 00000000 00000000\n"},
      {u'd', u"\n   -> Länge: 1200 -> erstellt: 1d9b1ded53e8000 -> verändert: abc\n",
       u"\n   -> Länge: 0 -> erstellt: 1d9b1ded53e8000 -> verändert: 1d9b1ded53e8001\n"},
      {u'n', u"\n   -> Länge: 1200\n", u"\n   -> Länge: 0\n"},
      {u'x', u"\n   -> Länge: 1200\n", u"\n   -> Länge: 0\n"},
      {0, u"\n   -> Länge: 1200\n", u"\n   -> Länge: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cKind));
    auto lines = Print(*Sample(c.cKind));
    // Directories get their own line, the empty one included, so six lines come from four files
    // and two directories.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], Native(u"/d/s"));
    EXPECT_EQ(lines[2], Native(u"/d/s/b.txt") + c.strDetail);
    EXPECT_EQ(lines[3], Native(u"/d/s/empty"));
    EXPECT_EQ(lines[4], Native(u"/d/zero") + c.strZero);
    // "/other/root/x\n" is 14 units, so only the path and its line feed are compared; the detail
    // that follows differs by kind.
    EXPECT_EQ(lines[5].substr(0, 14), Native(u"/other/root/x\n"));
  }
}

// Format-like characters must come out unchanged, and a 40000-unit root with a 32000-unit name
// must be printed whole. 1 << 40 prints as 1099511627776.
TEST(PrintData, PrintsNamesVerbatimAndLongPathsComplete) {
  SnapshotBuilder b(u'n');
  std::u16string longRoot = u"/" + std::u16string(40000, u'r');
  Level root = b.Root(longRoot);
  b.File(root, u"%s %d {0} \\x%%", 3);
  b.File(root, std::u16string(32000, u'n'), 1ull << 40);
  auto lines = Print(*b.Take());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Native(longRoot + u"/") + u"%s %d {0} \\x%%\n   -> Länge: 3\n");
  EXPECT_EQ(lines[1], Native(longRoot + u"/") + std::u16string(32000, u'n') + u"\n   -> Länge: 1099511627776\n");
}

TEST(PrintData, StopsWhenTheSinkSaysSo) {
  StringCollector out;
  // The collector refuses the second line, so PrintData stops with false and nothing after it is
  // collected.
  out.m_nStopAt = 2;
  EXPECT_FALSE(PrintData(*Sample(u'm'), out));
  EXPECT_EQ(out.m_a.size(), 2u);
}

// Directories carry type 0, zero size and times, and no checksum. Files carry the kind as their
// type, times only for 'd', and words only for 'c' (one) and 'm' (four).
TEST(GetItems, FillsTheFieldsEachKindCarries) {
  for (char16_t kind : {u'c', u'm', u'd', u'n'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ItemCollector items;
    ASSERT_TRUE(GetItems(*Sample(kind), items));
    ASSERT_EQ(items.m_a.size(), 6u);
    const CollectedItem& dir = items.m_a[1];
    EXPECT_EQ(dir.strPath, Native(u"/d/s"));
    EXPECT_EQ(dir.cType, 0);
    EXPECT_EQ(dir.ullSize + dir.ullCreated + dir.ullModified, 0u);
    EXPECT_FALSE(dir.bHasChecksum);
    const CollectedItem& file = items.m_a[2];
    EXPECT_EQ(file.strPath, Native(u"/d/s/b.txt"));
    EXPECT_EQ(file.cType, kind);
    EXPECT_EQ(file.ullSize, 1200u);
    EXPECT_EQ(file.ullCreated, kind == u'd' ? 0x1d9b1ded53e8000u : 0u);
    EXPECT_EQ(file.ullModified, kind == u'd' ? 0xabcu : 0u);
    std::vector<uint32_t> words;
    if (kind == u'c') words = {0x00c0ffee};
    if (kind == u'm') words = {0x00c0ffee, 0, 5, 0xffffffff};
    EXPECT_EQ(file.bHasChecksum, !words.empty());
    EXPECT_EQ(file.aWords, words);
  }
}

TEST(PrintItems, GivesThePrintDataStringsForEveryKind) {
  for (char16_t kind : {u'c', u'm', u'd', u'n'}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto state = Sample(kind);
    // Piping the Get-Items records through Print-Items must reproduce Print-Data exactly.
    EXPECT_EQ(PrintItemsOf(*state), Print(*state));
  }
}

TEST(PrintItems, PrintsFilesOfASnapshotWithoutKindAsPathsAlone) {
  auto lines = PrintItemsOf(*Sample(0));
  ASSERT_EQ(lines.size(), 6u);
  // With no kind, GetItems gives files type 0, the same as directories, so PrintItem prints b.txt
  // as a bare path even though PrintData adds its length.
  EXPECT_EQ(lines[2], Native(u"/d/s/b.txt"));
}

// Kind 'c' needs at least one word and 'm' needs all four. A null or short list produces the host
// error and no line, yet PrintItem still returns true so the pipeline goes on. Kind 'd' and
// unknown types ignore the words.
TEST(PrintItems, ReportsARecordWithoutItsChecksumWordsAndGoesOn) {
  const uint32_t words[4] = {1, 2, 3, 4};
  struct Case {
    char16_t cType;
    const uint32_t* pWords;
    int32_t nLength;
    bool bPrinted;
  } cases[] = {
      {u'c', nullptr, -1, false}, {u'c', words, 0, false}, {u'c', words, 1, true},
      {u'm', nullptr, -1, false}, {u'm', words, 3, false}, {u'm', words, 4, true},
      {u'd', nullptr, -1, true},  {u'?', nullptr, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cType));
    SCOPED_TRACE(c.nLength);
    RecordingHost host;
    StringCollector out;
    std::u16string path = u"/p/%s";
    ChecksumItem item{path.data(), static_cast<uint32_t>(path.size()), c.cType, 9, 1, 2, c.pWords, c.nLength};
    EXPECT_TRUE(PrintItem(item, out, host));
    EXPECT_EQ(out.m_a.size(), c.bPrinted ? 1u : 0u);
    if (c.bPrinted) {
      EXPECT_TRUE(host.m_aErrors.empty());
    } else {
      ASSERT_EQ(host.m_aErrors.size(), 1u);
      // The path appears in the message unchanged, so "%s" is not treated as a format.
      EXPECT_EQ(host.m_aErrors[0], u"Prüfsumme von '/p/%s' fehlt oder ist unvollständig");
    }
  }
}

// A size of UINT64_MAX prints as -1, so the length is printed signed, while the modification time
// prints as unsigned hex. Type 0 gives the bare path, and the unknown 'q' prints like 'n'.
TEST(PrintItems, PrintsEditedRecordsByTheirOwnType) {
  struct Case {
    char16_t cType;
    std::u16string strExpected;
  } cases[] = {
      {0, u"/x"},
      {u'n', u"/x\n   -> Länge: -1\n"},
      {u'q', u"/x\n   -> Länge: -1\n"},
      {u'd', u"/x\n   -> Länge: -1 -> erstellt: 0 -> verändert: ffffffffffffffff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cType));
    RecordingHost host;
    StringCollector out;
    ChecksumItem item{u"/x", 2, c.cType, UINT64_MAX, 0, UINT64_MAX, nullptr, -1};
    EXPECT_TRUE(PrintItem(item, out, host));
    EXPECT_EQ(out.m_a, std::vector<std::u16string>{c.strExpected});
  }
}

// Only '+', '-' and '*' have a text. Any other code writes nothing but still returns true; 5 is
// the length of "/r/%s".
TEST(PrintDifferences, WritesThePathAndTheTextOfItsCode) {
  struct Case {
    char16_t cType;
    std::vector<std::u16string> aExpected;
  } cases[] = {
      {u'+', {u"/r/%s\n   -> neues Element\n"}},
      {u'-', {u"/r/%s\n   -> fehlendes Element\n"}},
      {u'*', {u"/r/%s\n   -> verändertes Element\n"}},
      {u'?', {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cType));
    StringCollector out;
    EXPECT_TRUE(PrintDifference(u"/r/%s", 5, c.cType, out));
    EXPECT_EQ(out.m_a, c.aExpected);
  }
}
