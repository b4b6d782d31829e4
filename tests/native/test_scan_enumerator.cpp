// The directory enumerator: statuses and look-ahead, filter flags, names (full path,
// bytes that are not UTF-8, the record's length limit), writing into the arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "foundation/ODirectoryParser.h"
#include "platform/Files.h"
#include "scan/ODirectoryParserMemory.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using Enumerator = TempTree;

// Every name the enumerator delivers, in the order delivered, and the final status.
template <typename T>
std::vector<std::basic_string<T>> Enumerate(ODirectoryParserT<T>& p_parser, HRESULT* p_pEnd) {
  // The record goes on the heap: its name field must hold a full path of up to 32767 characters,
  // as the long-name test below relies on.
  auto record = std::make_unique<typename ODirectoryParserT<T>::Record>();
  std::vector<std::basic_string<T>> names;
  HRESULT status;
  while ((status = p_parser.GetNextElement(record.get())) == S_OK) names.emplace_back(record->cFileName);
  *p_pEnd = status;
  return names;
}

// Names are collected into a set, so the order of delivery does not matter here; if Create fails,
// the set stays empty and *p_pEnd holds Create's status.
std::set<std::string> EnumerateW(const std::string& p_strPath, uint32_t p_ulFlags, HRESULT* p_pEnd) {
  ODirectoryParserW parser;
  std::set<std::string> names;
  *p_pEnd = parser.Create(U16(p_strPath).c_str(), p_ulFlags);
  if (*p_pEnd != S_OK) return names;
  for (const std::u16string& name : Enumerate(parser, p_pEnd)) names.insert(U8(name));
  return names;
}

TEST_F(Enumerator, FlagsSelectTheEntries) {
  WriteFile("a.txt");
  MakeDir("sub");
  WriteFile(".hid");
  WriteFile("...");
  WriteFile("..x");
  MakeFifo("pipe");
  MakeFifo(".hp");
  const std::set<std::string> all = {"...", "..x", ".hid", ".hp", "a.txt", "pipe", "sub"};
  struct Case {
    uint32_t flags;
    std::set<std::string> names;
  } cases[] = {
      {0x003, {"a.txt", "sub"}},
      {0x001, {"a.txt"}},
      {0x002, {"sub"}},
      {0x100, {}},
      {0x103, {"...", "..x", ".hid", "a.txt", "sub"}},
      {0x203, {"a.txt", "pipe", "sub"}},
      {0x301, {"...", "..x", ".hid", ".hp", "a.txt", "pipe"}},
      {0x303, all},
      {0xFFFFFCFB, {"a.txt", "sub"}},  // unknown bits are ignored
  };
  // The cases bear out what each bit does. 0x001 selects files and 0x002 directories. 0x100 adds
  // dot names ("...", "..x" and ".hid") but selects nothing alone. 0x200 adds FIFOs. 0xFFFFFCFB
  // clears only 0x004, 0x100 and 0x200, so it lists exactly what 0x003 lists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HRESULT end;
    EXPECT_EQ(EnumerateW(m_strRoot, c.flags, &end), c.names);
    // Even a filter that matches nothing ends with S_FALSE, not an error.
    EXPECT_EQ(end, S_FALSE);
  }
  // The full path is the same with and without a trailing separator.
  for (const std::string& path : {m_strRoot, m_strRoot + "/"}) {
    SCOPED_TRACE(path);
    HRESULT end;
    std::set<std::string> expected;
    for (const std::string& name : all) expected.insert(m_strRoot + "/" + name);
    // Bit 0x004 makes each name the full path; the root and the name are joined by exactly one "/"
    // whether or not the search path ended in one.
    EXPECT_EQ(EnumerateW(path, 0x307, &end), expected);
  }
}

TEST_F(Enumerator, RecordHeadCarriesTheAttributes) {
  WriteFile("f", "12345");
  auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
  // The 0xAB fill shows afterwards which bytes the enumerator did not write.
  std::memset(record.get(), 0xAB, sizeof(*record));
  ODirectoryParserW parser;
  ASSERT_EQ(parser.Create(U16(m_strRoot).c_str(), 1), S_OK);
  ASSERT_EQ(parser.GetNextElement(record.get()), S_OK);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_EQ(GetFileAttributesExW(U16(PathOf("f")).c_str(), &data), S_OK);
  // The record begins with the same layout as WIN32_FILE_ATTRIBUTE_DATA, so the leading bytes must
  // match what GetFileAttributesExW reports for the same file.
  EXPECT_EQ(std::memcmp(record.get(), &data, sizeof(data)), 0);
  EXPECT_EQ(record->dwReserved0, 0u);
  EXPECT_EQ(record->dwReserved1, 0u);
  EXPECT_EQ(std::u16string(record->cFileName), u"f");
  // Index 0 holds 'f' and index 1 the terminator, so index 2 must still carry the fill.
  EXPECT_EQ(record->cFileName[2], 0xABAB);  // nothing written past the terminator
}

TEST_F(Enumerator, NarrowAndWideFormsShareTheWalk) {
  // "a\xFF" is not valid UTF-8: the wide form turns the stray byte into U+DCFF, while "\xC3\x84"
  // decodes to U+00C4.
  WriteFile("a\xFF");
  WriteFile("\xC3\x84");
  HRESULT end;
  ODirectoryParserW wide;
  ASSERT_EQ(wide.Create(U16(m_strRoot).c_str(), 7), S_OK);
  std::vector<std::u16string> wideNames = Enumerate(wide, &end);
  std::sort(wideNames.begin(), wideNames.end());
  const std::u16string prefix = U16(m_strRoot) + u"/";
  EXPECT_EQ(wideNames, (std::vector<std::u16string>{prefix + u"a\xDCFF", prefix + u"\x00C4"}));
  ODirectoryParserA narrow;
  // The narrow form, without the full-path bit, returns the raw bytes unchanged.
  ASSERT_EQ(narrow.Create(m_strRoot.c_str(), 3), S_OK);
  std::vector<std::string> narrowNames = Enumerate(narrow, &end);
  std::sort(narrowNames.begin(), narrowNames.end());
  EXPECT_EQ(narrowNames, (std::vector<std::string>{"a\xFF", "\xC3\x84"}));
  EXPECT_EQ(end, S_FALSE);
}

// A search path made long with "." components; the directory itself is shallow.
TEST_F(Enumerator, NameThatWouldOverrunTheRecordEndsTheEnumeration) {
  MakeDir("fits");
  MakeDir("over");
  std::string dots;
  while (m_strRoot.size() + 5 + dots.size() + 1 + 150 < 32767) dots += "/.";
  const uint32_t search = static_cast<uint32_t>(m_strRoot.size() + 5 + dots.size() + 1);
  const uint32_t room = 32767 - search;
  WriteFile("fits/" + std::string(room, 'f'));
  WriteFile("over/" + std::string(room + 1, 'o'));
  // Leaving the search path out of the written names changes nothing about the limit.
  for (uint32_t omitted : {0u, search}) {
    for (const char* level : {"fits", "over"}) {
      SCOPED_TRACE(std::string(level) + " omitting " + std::to_string(omitted));
      const std::string path = PathOf(level) + dots;
      ASSERT_EQ(path.size() + 1, search);
      auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
      std::memset(record.get(), 0xAB, sizeof(*record));
      ODirectoryParserW parser;
      ASSERT_EQ(parser.Create(U16(path).c_str(), 7), S_OK);
      // The limit applies to the whole name, so even with the leading part left out, the "over"
      // name still fails.
      parser.OmitLeading(omitted);
      HRESULT status = parser.GetNextElement(record.get());
      if (level[0] == 'f') {
        EXPECT_EQ(status, S_OK);
        EXPECT_EQ(std::u16string(record->cFileName), U16(path + "/").substr(omitted) + std::u16string(room, u'f'));
        EXPECT_EQ(parser.GetNameLength(), 32767u - omitted);
      } else {
        // The error repeats on the next call, and neither the attributes nor the name are written.
        EXPECT_EQ(status, static_cast<HRESULT>(0x800700CE));
        EXPECT_EQ(parser.GetNextElement(record.get()), static_cast<HRESULT>(0x800700CE));
        EXPECT_EQ(record->dwFileAttributes, 0xABABABABu);
        EXPECT_EQ(record->cFileName[0], 0xABAB);
      }
      // Without the path the same name fits.
      parser.Close();
      // Without bit 0x004 only the bare name is written, which is well under the limit.
      ASSERT_EQ(parser.Create(U16(path).c_str(), 3), S_OK);
      EXPECT_EQ(parser.GetNextElement(record.get()), S_OK);
    }
  }
}

// Records written by the enumerator stay in place when the arena moves on to a new
// region.
TEST_F(Enumerator, RecordsSurviveTheArenasSecondRegion) {
  const std::string stem(200, 'r');
  for (int i = 0; i < 300; ++i) WriteFile(stem + std::to_string(i));
  // GetCurrent hands out the slot to fill and GetNext advances past it. 300 names of over 200
  // characters force the arena to open a further region.
  ODirectoryParserMemory<_WIN32_FIND_DATA_EXW> arena(0x20000, 0x20000, 4096);
  ODirectoryParserW parser;
  ASSERT_EQ(parser.Create(U16(m_strRoot).c_str(), 7), S_OK);
  std::vector<std::pair<_WIN32_FIND_DATA_EXW*, std::u16string>> written;
  HRESULT status;
  while ((status = parser.GetNextElement(arena.GetCurrent())) == S_OK) {
    written.emplace_back(arena.GetCurrent(), arena.GetCurrent()->cFileName);
    ASSERT_NE(arena.GetNext(), nullptr);
  }
  EXPECT_EQ(status, S_FALSE);
  ASSERT_EQ(written.size(), 300u);
  ASSERT_GE(arena.GetPages().GetLength(), 1u);
  // The first record sits at the very start of the first page.
  EXPECT_EQ(static_cast<void*>(written.front().first), arena.GetPages()[0]);
  std::set<std::u16string> names;
  for (const auto& [record, name] : written) {
    // Each earlier record still holds its own name after every later write, so opening a new
    // region neither moved nor overwrote it.
    EXPECT_EQ(std::u16string(record->cFileName), name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 300u);
}

}  // namespace
