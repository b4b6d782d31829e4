// POSIX times as Windows file times: (seconds + 11644473600) * 10^7 + ns / 100,
// clamped at 0 for times before 1601 and at the largest value far in the future.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

inline uint64_t FileTimeFromUnix(int64_t p_llSeconds, uint32_t p_ulNanoseconds) {
  if (p_llSeconds < -kSecondsFrom1601To1970) return 0;
  // Unsigned addition: the signed sum would overflow for seconds near INT64_MAX.
  uint64_t seconds = static_cast<uint64_t>(p_llSeconds) + static_cast<uint64_t>(kSecondsFrom1601To1970);
  if (seconds > (UINT64_MAX - 9999999u) / 10000000u) return UINT64_MAX;
  return seconds * 10000000u + p_ulNanoseconds / 100u;
}

inline FILETIME FileTimeStructFromUnix(int64_t p_llSeconds, uint32_t p_ulNanoseconds) {
  return UInt64ToFileTime(FileTimeFromUnix(p_llSeconds, p_ulNanoseconds));
}

}  // namespace Quillet
