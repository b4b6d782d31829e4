#include "checksumfile/ByteStreams.h"

#include <algorithm>

namespace Quillet {

void OutputBuffer::PutSlow(const uint8_t* p_pData, size_t p_nBytes) {
  while (p_nBytes > 0) {
    if (m_nFill == kStreamChunk && Flush() != S_OK) return;
    size_t n = std::min(p_nBytes, kStreamChunk - m_nFill);
    std::memcpy(m_pBuffer.get() + m_nFill, p_pData, n);
    m_nFill += n;
    p_pData += n;
    p_nBytes -= n;
  }
}

HRESULT OutputBuffer::Flush() {
  if (m_hrError == S_OK && m_nFill > 0) {
    if (m_pCrc != nullptr) m_pCrc->Update(m_pBuffer.get(), m_nFill);
    m_hrError = m_target.Write(m_pBuffer.get(), m_nFill);
    m_ullWritten += m_nFill;
  }
  m_nFill = 0;
  return m_hrError;
}

InputBuffer::InputBuffer(ByteSource& p_source, uint64_t p_ullLength, bool p_bCrc)
    : m_source(p_source), m_pCrc(p_bCrc ? new CCRC32C() : nullptr), m_ullLength(p_ullLength), m_ullRemaining(p_ullLength) {
  if (const uint8_t* memory = p_source.GetMemory()) {
    m_pNext = memory;
    m_pEnd = memory + m_ullRemaining;
    if (m_pCrc != nullptr) m_pCrc->Update(memory, static_cast<size_t>(m_ullRemaining));
  } else {
    m_pBuffer.reset(new uint8_t[kStreamChunk]);
    m_pNext = m_pEnd = m_pBuffer.get();
  }
}

bool InputBuffer::Refill() {
  size_t want = static_cast<size_t>(std::min<uint64_t>(kStreamChunk, m_ullRemaining));
  size_t got = 0;
  m_hrError = m_source.Read(m_pBuffer.get(), want, &got);
  if (m_hrError != S_OK || got == 0) return false;
  if (m_pCrc != nullptr) m_pCrc->Update(m_pBuffer.get(), got);
  m_pNext = m_pBuffer.get();
  m_pEnd = m_pNext + got;
  return true;
}

bool InputBuffer::Skip() {
  if (m_hrError != S_OK) return false;
  m_ullRemaining -= static_cast<uint64_t>(m_pEnd - m_pNext);
  m_pNext = m_pEnd;
  if (m_pBuffer == nullptr) {
    m_ullRemaining = 0;
    return true;
  }
  while (m_ullRemaining > 0) {
    if (!Refill()) return false;
    m_ullRemaining -= static_cast<uint64_t>(m_pEnd - m_pNext);
    m_pNext = m_pEnd;
  }
  return true;
}

bool InputBuffer::Pass(uint64_t p_ullBytes) {
  if (p_ullBytes > m_ullRemaining || m_hrError != S_OK) return false;
  while (p_ullBytes > 0) {
    if (m_pNext == m_pEnd && (m_pBuffer == nullptr || !Refill())) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(p_ullBytes, static_cast<uint64_t>(m_pEnd - m_pNext)));
    m_pNext += n;
    m_ullRemaining -= n;
    p_ullBytes -= n;
  }
  return true;
}

bool InputBuffer::GetSlow(uint8_t* p_pData, size_t p_nBytes) {
  if (p_nBytes > m_ullRemaining || m_pBuffer == nullptr || m_hrError != S_OK) return false;
  while (p_nBytes > 0) {
    if (m_pNext == m_pEnd && !Refill()) return false;
    size_t n = std::min(p_nBytes, static_cast<size_t>(m_pEnd - m_pNext));
    std::memcpy(p_pData, m_pNext, n);
    m_pNext += n;
    m_ullRemaining -= n;
    p_pData += n;
    p_nBytes -= n;
  }
  return true;
}

}  // namespace Quillet
