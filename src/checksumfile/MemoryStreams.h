// Byte streams over memory: a checksum file built or read without touching a disk.
#pragma once

#include <cstdint>
#include <cstring>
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

// Counts the bytes instead of keeping them: the size of a checksum file before it is made.
class CountingTarget : public ByteTarget {
 public:
  HRESULT Write(const void*, size_t p_nBytes) override {
    m_ullBytes += p_nBytes;
    return S_OK;
  }
  uint64_t m_ullBytes = 0;
};

// Writes into a buffer of fixed size that the caller owns; more bytes than fit fail.
class FixedTarget : public ByteTarget {
 public:
  FixedTarget(uint8_t* p_pBuffer, size_t p_nCapacity) : m_pBuffer(p_pBuffer), m_nCapacity(p_nCapacity) {}
  HRESULT Write(const void* p_pData, size_t p_nBytes) override {
    if (p_nBytes > m_nCapacity - m_nFill) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    std::memcpy(m_pBuffer + m_nFill, p_pData, p_nBytes);
    m_nFill += p_nBytes;
    return S_OK;
  }
  size_t GetFill() const { return m_nFill; }

 private:
  uint8_t* m_pBuffer;
  size_t m_nCapacity;
  size_t m_nFill = 0;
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
