// Little-endian byte strings for crafting checksum files in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QuilletTest {

struct Bytes {
  std::vector<uint8_t> a;
  Bytes& U16(uint16_t p_v) { return Raw(&p_v, 2); }
  Bytes& U32(uint32_t p_v) { return Raw(&p_v, 4); }
  Bytes& U64(uint64_t p_v) { return Raw(&p_v, 8); }
  // A stored string: its length in units with the NUL, then the units and the NUL.
  Bytes& Str(const std::u16string& p_s) {
    U32(static_cast<uint32_t>(p_s.size() + 1));
    return Raw(p_s.c_str(), (p_s.size() + 1) * 2);
  }
  // The 36-byte head of an entry and its name.
  Bytes& Entry(uint32_t p_ulAttributes, uint64_t p_ullSize, const std::u16string& p_strName, uint64_t p_ullTime = 7) {
    U32(p_ulAttributes).U64(p_ullTime).U64(p_ullTime).U64(p_ullTime);
    U32(static_cast<uint32_t>(p_ullSize >> 32)).U32(static_cast<uint32_t>(p_ullSize));
    return Str(p_strName);
  }
  Bytes& Raw(const void* p_p, size_t p_n) {
    const uint8_t* b = static_cast<const uint8_t*>(p_p);
    a.insert(a.end(), b, b + p_n);
    return *this;
  }
};

}  // namespace QuilletTest
