// Reserve, commit and release of address space.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/VirtualMemory.h"

using namespace Quillet;

TEST(VirtualMemory, ReserveCommitRelease) {
  const size_t page = GetPageSize();
  ASSERT_GE(page, 4096u);
  EXPECT_EQ(page & (page - 1), 0u);

  const size_t reserved = 1024 * page;
  auto* base = static_cast<unsigned char*>(VirtualReserve(reserved));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
  // Commit two separate ranges; both are readable and writable and keep their bytes.
  ASSERT_EQ(VirtualCommit(base, 2 * page), S_OK);
  ASSERT_EQ(VirtualCommit(base + 512 * page, page), S_OK);
  std::memset(base, 0xA5, 2 * page);
  base[512 * page + page - 1] = 7;
  EXPECT_EQ(base[2 * page - 1], 0xA5);
  EXPECT_EQ(base[512 * page], 0);
  EXPECT_EQ(base[512 * page + page - 1], 7);
  VirtualRelease(base, reserved);
  VirtualRelease(nullptr, reserved);
}

TEST(VirtualMemory, HugeReservationFailsCleanly) {
  EXPECT_EQ(VirtualReserve(static_cast<size_t>(1) << 62), nullptr);
}
