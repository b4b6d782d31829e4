// The record arena: sizing by page size, record lengths and alignment, discarded
// slots, commit steps and the move to a new region with earlier records in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/ODirectoryParserMemory.h"

using namespace Quillet;

namespace {

using Arena = ODirectoryParserMemory<_WIN32_FIND_DATA_EXW>;

constexpr uint32_t kMaxRecord = sizeof(_WIN32_FIND_DATA_EXW);

void WriteName(_WIN32_FIND_DATA_EXW* p_pRecord, uint32_t p_nUnits, char16_t p_cFill) {
  for (uint32_t k = 0; k < p_nUnits; ++k) p_pRecord->cFileName[k] = p_cFill;
  p_pRecord->cFileName[p_nUnits] = 0;
}

TEST(RecordArena, StepAndRegionFollowThePageSize) {
  struct Case {
    size_t page;
    uint32_t step;
    uint32_t region;
  } cases[] = {
      {4096, 0x100000, 0x4000000},
      {65536, 0x100000, 0x4000000},
      {0x200000, 0x200000, 0x4000000},
      {0x8000000, 0x8000000, 0x8000000},  // a page above the region size is one region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Arena arena(0x4000000, 0x100000, c.page);
    EXPECT_EQ(arena.GetStep(), c.step);
    EXPECT_EQ(arena.GetRegionSize(), c.region);
    EXPECT_EQ(arena.GetCommitted(), c.step);
    EXPECT_EQ(arena.GetOffset(), 0u);
    EXPECT_EQ(arena.GetPages().GetLength(), 0u);
    EXPECT_EQ(arena.GetCurrent()->cFileName[0], 0);
  }
}

TEST(RecordArena, RecordsTakeTheirNameLengthRoundedToEight) {
  struct Case {
    uint32_t units;
    uint32_t advance;
  } cases[] = {{0, 136}, {1, 136}, {4, 144}, {5, 144}, {20, 176}, {32767, 65664}};
  Arena arena(0x4000000, 0x100000);
  const auto* base = reinterpret_cast<const uint8_t*>(arena.GetCurrent());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const uint32_t before = arena.GetOffset();
    _WIN32_FIND_DATA_EXW* record = arena.GetCurrent();
    // A slot written and not made permanent is simply written again.
    WriteName(record, c.units + 7, u'x');
    EXPECT_EQ(arena.GetOffset(), before);
    EXPECT_EQ(arena.GetCurrent(), record);
    WriteName(record, c.units, u'n');
    ASSERT_NE(arena.GetNext(), nullptr);
    EXPECT_EQ(arena.GetOffset() - before, c.advance);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(arena.GetCurrent()) - base, arena.GetOffset());
    EXPECT_EQ(arena.GetOffset() % 8, 0u);
    EXPECT_EQ(arena.GetCurrent()->cFileName[0], 0);
    EXPECT_EQ(std::u16string(record->cFileName), std::u16string(c.units, u'n'));
  }
}

TEST(RecordArena, CommitsStepByStepAndMovesToANewRegionWhenFull) {
  // Four steps of 128 KiB per region; maximum-size records, two per region and a bit.
  Arena arena(0x80000, 0x20000, 4096);
  ASSERT_EQ(arena.GetRegionSize(), 0x80000u);
  std::vector<std::pair<_WIN32_FIND_DATA_EXW*, char16_t>> written;
  std::vector<void*> regions = {arena.GetCurrent()};
  for (int k = 0; k < 40; ++k) {
    const uint32_t committed = arena.GetCommitted();
    _WIN32_FIND_DATA_EXW* record = arena.GetCurrent();
    const char16_t fill = static_cast<char16_t>(u'A' + k);
    WriteName(record, k % 3 == 0 ? 32767 : 100 * k, fill);
    written.emplace_back(record, fill);
    ASSERT_NE(arena.GetNext(), nullptr);
    if (arena.GetOffset() == 0) {
      // A new region: the old one was committed in full and is listed.
      EXPECT_EQ(committed, arena.GetRegionSize());
      regions.push_back(arena.GetCurrent());
      ASSERT_EQ(arena.GetPages().GetLength(), regions.size() - 1);
      EXPECT_EQ(arena.GetPages()[regions.size() - 2], regions[regions.size() - 2]);
      EXPECT_EQ(arena.GetCommitted(), arena.GetStep());
    } else {
      EXPECT_TRUE(arena.GetCommitted() == committed || arena.GetCommitted() == committed + arena.GetStep());
    }
    // A maximum-size record always fits the committed room, inside the region.
    EXPECT_GE(arena.GetCommitted(), arena.GetOffset() + kMaxRecord);
    EXPECT_LE(arena.GetCommitted(), arena.GetRegionSize());
  }
  EXPECT_GE(regions.size(), 3u);
  for (size_t k = 0; k < written.size(); ++k) {
    SCOPED_TRACE(k);
    const std::u16string name(written[k].first->cFileName);
    EXPECT_EQ(name, std::u16string(k % 3 == 0 ? 32767 : 100 * k, written[k].second));
  }
}

}  // namespace
