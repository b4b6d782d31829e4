// Byte streams over memory: a checksum file built or read without touching a disk.
#pragma once

#include <cstdint>
#include <vector>

#include "checksumfile/ByteStreams.h"

namespace Quillet {

class MemoryTarget : public ByteTarget {
 public:
  HRESULT Write(const void* p_pData, size_t p_nBytes) override {
    const uint8_t* p = static_cast<const uint8_t*>(p_pData);
    m_aBytes.insert(m_aBytes.end(), p, p + p_nBytes);
    return S_OK;
  }
  std::vector<uint8_t> m_aBytes;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* p_pData, size_t p_nBytes) : m_pData(p_pData), m_nBytes(p_nBytes) {}
  uint64_t GetSize() const override { return m_nBytes; }
  HRESULT Read(void*, size_t, size_t* p_pnRead) override {
    *p_pnRead = 0;
    return S_OK;
  }
  const uint8_t* GetMemory() const override { return m_pData; }

 private:
  const uint8_t* m_pData;
  size_t m_nBytes;
};

}  // namespace Quillet
