// The entry order: FastSort over directory entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/FastSort.h"

using namespace Quillet;

namespace {

// Records for the given names (each only as long as its name, as in the arena) and one
// entry per record, in the given order.
struct Entries {
  explicit Entries(const std::vector<std::u16string>& p_aNames) {
    for (const std::u16string& name : p_aNames) {
      records.push_back(std::make_unique<uint64_t[]>((offsetof(_WIN32_FIND_DATA_EXW, cFileName) + 2 * name.size()) / 8 + 1));
      auto* record = reinterpret_cast<_WIN32_FIND_DATA_EXW*>(records.back().get());
      std::copy(name.begin(), name.end(), record->cFileName);
      record->cFileName[name.size()] = 0;
      items.emplace_back(record, nullptr);
    }
  }
  std::vector<std::u16string> Sorted() {
    FastSort(items.data(), static_cast<int64_t>(items.size()));
    std::vector<std::u16string> names;
    for (const Directory::stcItem& item : items) names.emplace_back(item.pFindData->cFileName);
    return names;
  }
  std::vector<std::unique_ptr<uint64_t[]>> records;
  std::vector<Directory::stcItem> items;
};

TEST(FastSort, SortsByFoldedCodeUnits) {
  struct Case {
    std::vector<std::u16string> input;
    std::vector<std::u16string> sorted;
  } cases[] = {
      {{}, {}},
      {{u"x"}, {u"x"}},
      {{u"Z", u"~x", u"a", u"_x", u"B", u"9", u"0"}, {u"0", u"9", u"_x", u"a", u"B", u"Z", u"~x"}},
      {{u"a2", u"A1", u"a10"}, {u"A1", u"a10", u"a2"}},
      {{u"\x00C4" u"b", u"zz", u"ab"}, {u"ab", u"zz", u"\x00C4" u"b"}},
      {{u"sub/b", u"sub/A.txt", u"sub/a"}, {u"sub/a", u"sub/A.txt", u"sub/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input.size()));
    EXPECT_EQ(Entries(c.input).Sorted(), c.sorted);
  }
}

// Names equal under folding stay in the order the algorithm leaves them: with 17 such
// names the partition swaps the outer pairs inwards and both parts are then finished
// by the insertion sort, which moves no equal entry, so the input comes out reversed.
TEST(FastSort, NamesDifferingOnlyInCaseKeepTheAlgorithmsOrder) {
  std::vector<std::u16string> names;
  for (int i = 0; i < 17; ++i) {
    std::u16string name = u"abcde";
    for (int bit = 0; bit < 5; ++bit)
      if ((i >> bit) & 1) name[bit] = static_cast<char16_t>(name[bit] - 32);
    names.push_back(name);
  }
  std::vector<std::u16string> reversed(names.rbegin(), names.rend());
  EXPECT_EQ(Entries(names).Sorted(), reversed);
  // At 16 only the insertion sort runs: the order is kept.
  names.pop_back();
  EXPECT_EQ(Entries(names).Sorted(), names);
}

// A level's names all start with its path; comparing from after that path leaves
// every entry where the whole names put it, equal-folding names included.
TEST(FastSort, ASharedPrefixIsSkippedWithoutChangingTheOrder) {
  std::mt19937 random(11);
  const char16_t alphabet[] = u"aAbB_";
  std::vector<std::u16string> names;
  for (int i = 0; i < 300; ++i) {
    std::u16string name;
    for (size_t k = 1 + random() % 3; k > 0; --k) name += alphabet[random() % 5];
    names.push_back(name);
  }
  Entries whole(names);
  whole.Sorted();
  for (std::u16string& name : names) name = u"Dir/sub/" + name;
  Entries prefixed(names);
  FastSort(prefixed.items.data(), static_cast<int64_t>(prefixed.items.size()), 8);
  ASSERT_EQ(whole.items.size(), prefixed.items.size());
  for (size_t i = 0; i < whole.items.size(); ++i) {
    // Records are created in input order in both, so equal indexes mean the same entry.
    const auto index = [](const Entries& p_entries, size_t p_n) {
      for (size_t r = 0; r < p_entries.records.size(); ++r)
        if (reinterpret_cast<void*>(p_entries.records[r].get()) == p_entries.items[p_n].pFindData) return r;
      return p_entries.records.size();
    };
    EXPECT_EQ(index(whole, i), index(prefixed, i)) << i;
  }
}

TEST(FastSort, LargeInputsComeOutOrderedAndComplete) {
  std::mt19937 random(7);
  const char16_t alphabet[] = u"aAbBzZ_~09.\x00C4";
  for (size_t n : {17u, 100u, 5000u}) {
    SCOPED_TRACE(n);
    std::vector<std::u16string> names;
    for (size_t i = 0; i < n; ++i) {
      std::u16string name;
      for (size_t k = 1 + random() % 4; k > 0; --k) name += alphabet[random() % 12];
      names.push_back(name);
    }
    std::vector<std::u16string> sorted = Entries(names).Sorted();
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(_wcsicmp(sorted[i - 1].c_str(), sorted[i].c_str()), 0);
    std::sort(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names);
  }
}

}  // namespace
