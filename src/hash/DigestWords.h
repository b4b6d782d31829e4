// The most 32-bit words a digest of these engines has (SHA-256's eight): the room
// that a checksum of any kind is computed into.
#pragma once

#include <cstdint>

namespace Quillet {

inline constexpr uint32_t kMaxDigestWords = 8;

}  // namespace Quillet
