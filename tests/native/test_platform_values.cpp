// The Windows-shaped values of the platform layer: HRESULT_FROM_WIN32 and the
// FILETIME conversion.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "platform/FileTime.h"
#include "platform/WinTypes.h"

using namespace Quillet;

// Each case checks that the code's low 16 bits land under the 0x8007 prefix. For example,
// 0x12345678 keeps 0x5678 and becomes 0x80075678. Zero stays zero, and a value already negative as
// a 32-bit status comes back unchanged.
TEST(PlatformErrors, HResultFromWin32) {
  struct Case {
    uint32_t code;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {ERROR_FILE_NOT_FOUND, 0x80070002u},
      {ERROR_ACCESS_DENIED, 0x80070005u},
      {ERROR_MORE_DATA, 0x800700EAu},
      {ERROR_CANT_RESOLVE_FILENAME, 0x80070781u},
      {0x12345678u, 0x80075678u},  // only the low 16 bits
      {0x800700EAu, 0x800700EAu},  // already a status
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The cast makes the comparison unsigned, so the expectations can be written as hex literals
    // above 0x7FFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(c.code)), c.expected);
  }
  // A status built from a nonzero code has its top bit set, so it compares below zero as a signed
  // value.
  EXPECT_LT(HRESULT_FROM_WIN32(ERROR_DISK_FULL), 0);
}

TEST(PlatformFileTime, FromUnixTime) {
  const uint64_t epoch = 116444736000000000ull;
  struct Case {
    int64_t seconds;
    uint32_t nanoseconds;
    uint64_t expected;
  };
  // Counts are in 100-nanosecond ticks: 99 ns truncates to no tick, 100 ns gives one, and one
  // second gives 10000000. Times before tick zero clamp to 0. A second is kept only when all of
  // its ticks fit in 64 bits: second 1844674407370 would reach 18446744073709999999, beyond
  // UINT64_MAX, so every time in it clamps to UINT64_MAX.
  const Case cases[] = {
      {0, 0, epoch},
      {0, 99, epoch},
      {0, 100, epoch + 1},
      {0, 999999999, epoch + 9999999},
      {1, 0, epoch + 10000000},
      {-1, 500, epoch - 10000000 + 5},
      {1700000000, 123456789, epoch + 1700000000ull * 10000000 + 1234567},
      {-11644473600, 0, 0},
      {-11644473600, 700, 7},
      {-11644473601, 999999999, 0},
      {INT64_MIN, 0, 0},
      {1844674407369 - 11644473600, 999999999, 18446744073699999999ull},  // the last second kept
      {1844674407370 - 11644473600, 0, UINT64_MAX},
      {INT64_MAX, 999999999, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << "s " << c.nanoseconds << "ns");
    EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.expected);
    // The struct form splits the same count into its low and high 32-bit halves, and
    // FileTimeToUInt64 joins them back.
    FILETIME ft = FileTimeStructFromUnix(c.seconds, c.nanoseconds);
    EXPECT_EQ(ft.dwLowDateTime, static_cast<uint32_t>(c.expected));
    EXPECT_EQ(ft.dwHighDateTime, static_cast<uint32_t>(c.expected >> 32));
    EXPECT_EQ(FileTimeToUInt64(ft), c.expected);
  }
}
