/*
 * Buffers a checksum file's bytes on their way out to a write target and on their way in from a
 * byte source, keeping a CRC-32C of them and optionally feeding a DigestTap that hashes them.
 * OutputBuffer gathers writes into one chunk and flushes it. When the tap has a worker and the
 * target can read back what it wrote, the tap hashes the written bytes and also supplies the CRC.
 * InputBuffer hands out a fixed length chunk by chunk, either from rotating file buffers or as
 * windows over bytes already in memory, and lends the tap the bytes it leaves behind.
 */
#include "checksumfile/ByteStreams.h"

#include <algorithm>

#include "checksumfile/DigestTap.h"

namespace Quillet {

// Copies in pieces no larger than the chunk's free room, flushing whenever the chunk is full.
// After a failed flush the rest of the data is dropped, and the error stays in m_hrError.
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

void OutputBuffer::SetTap(DigestTap& p_tap) {
  m_pTap = &p_tap;
  m_bTapReadsBack = p_tap.HasWorker() && m_target.CanReadWritten();
  // The buffer stops updating its own CRC while reading back, so the tap is asked to keep one, but
  // only if a CRC was wanted.
  if (m_bTapReadsBack && m_pCrc != nullptr) p_tap.KeepCrc();
}

uint32_t OutputBuffer::GetCrc() {
  if (!m_bTapReadsBack) return m_pCrc->Get();
  uint32_t crc = 0;
  HRESULT status = m_pTap->GetCrc(&crc);
  // Only the first error is kept.
  if (status != S_OK && m_hrError == S_OK) m_hrError = status;
  return crc;
}

HRESULT OutputBuffer::Flush() {
  if (m_hrError == S_OK && m_nFill > 0) {
    if (m_pCrc != nullptr && !m_bTapReadsBack) m_pCrc->Update(m_pBuffer.get(), m_nFill);
    if (m_pTap != nullptr && !m_bTapReadsBack) m_pTap->Add(m_pBuffer.get(), m_nFill);
    m_hrError = m_target.Write(m_pBuffer.get(), m_nFill);
    // The tap reads the chunk back from offset m_ullWritten, which is advanced only afterwards, so
    // it still names the chunk's start.
    if (m_hrError == S_OK && m_bTapReadsBack) m_pTap->AddWritten(m_target, m_ullWritten, m_nFill);
    m_ullWritten += m_nFill;
  }
  // The fill is reset even when the write fails, so a failed chunk is discarded rather than
  // retried.
  m_nFill = 0;
  return m_hrError;
}

HRESULT OutputBuffer::SyncWritten() {
  if (Flush() == S_OK) m_hrError = m_target.SyncWritten();
  return m_hrError;
}

InputBuffer::InputBuffer(ByteSource& p_source, uint64_t p_ullLength, bool p_bCrc)
    : m_source(p_source), m_pMemory(p_source.GetMemory()), m_pCrc(p_bCrc ? new CCRC32C() : nullptr),
      m_ullLength(p_ullLength), m_ullRemaining(p_ullLength) {
  if (m_pMemory != nullptr) {
    // For bytes already in memory, the CRC is taken once over the whole length, not as the bytes
    // are passed.
    if (m_pCrc != nullptr) m_pCrc->Update(m_pMemory, static_cast<size_t>(m_ullLength));
    // Bytes in memory are handed out a chunk-sized window at a time, so that the tap is
    // lent them as the parsing passes, as it is those of a file.
    m_pNext = m_pEnd = m_pChunk = m_pMemory;
  } else {
    m_apBuffers[0].reset(new uint8_t[kStreamChunk]);
    m_pNext = m_pEnd = m_pChunk = m_apBuffers[0].get();
  }
}

InputBuffer::~InputBuffer() {
  // Waits until the tap has hashed every lent byte, because those bytes live in this object's
  // buffers or in the source's memory.
  if (m_pTap != nullptr) m_pTap->WaitHashed(m_pTap->GetCount());
}

void InputBuffer::SetTap(DigestTap& p_tap) {
  // The extra buffers hold chunks the tap was lent but has not yet hashed while later chunks are
  // read. Bytes in memory need no buffers.
  if (m_pMemory == nullptr)
    for (size_t k = 1; k < kBuffers; ++k) m_apBuffers[k].reset(new uint8_t[kStreamChunk]);
  m_pTap = &p_tap;
}

bool InputBuffer::Refill() {
  const uint64_t start = m_ullChunkStart + static_cast<uint64_t>(m_pEnd - m_pChunk);
  if (m_pTap != nullptr) {
    // The tap gets the chunk being left but for its last bytes, so that a digest up to
    // a point among them can still be made; and at least all of the chunk before it,
    // which stops being kept.
    FeedTap(std::max(start - std::min<uint64_t>(kTapLag, start), m_ullChunkStart));
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kStreamChunk, m_ullLength - start));
  if (want == 0) return false;
  const uint8_t* chunk;
  if (m_pMemory == nullptr) {
    size_t next = m_nCurrent;
    if (m_pTap != nullptr) {
      next = (m_nCurrent + 1) % kBuffers;
      // The buffer about to be reused last held the chunk ending at m_aullChunkEnd[next], so the
      // tap must finish hashing up to there first.
      m_pTap->WaitHashed(m_aullChunkEnd[next]);
    }
    uint8_t* buffer = m_apBuffers[next].get();
    // A whole chunk, however many reads it takes, so that only the input's last chunk
    // is short of one.
    size_t got = 0;
    while (got < want) {
      size_t n = 0;
      m_hrError = m_source.Read(buffer + got, want - got, &n);
      if (m_hrError != S_OK) return false;
      if (n == 0) break;
      got += n;
    }
    // Nothing read is treated as the end of input, and m_hrError stays S_OK.
    if (got == 0) return false;
    if (m_pCrc != nullptr) m_pCrc->Update(buffer, got);
    m_nCurrent = next;
    m_aullChunkEnd[next] = start + got;
    chunk = buffer;
    m_pEnd = buffer + got;
  } else {
    chunk = m_pMemory + start;
    m_pEnd = chunk + want;
  }
  // The chunk being left stays reachable so FeedTap can still lend its last, held-back bytes.
  m_pPrevious = m_pChunk;
  m_ullPreviousStart = m_ullChunkStart;
  m_pChunk = m_pNext = chunk;
  m_ullChunkStart = start;
  return true;
}

bool InputBuffer::Skip() {
  if (m_hrError != S_OK) return false;
  m_ullRemaining -= static_cast<uint64_t>(m_pEnd - m_pNext);
  m_pNext = m_pEnd;
  while (m_ullRemaining > 0) {
    if (!Refill()) return false;
    m_ullRemaining -= static_cast<uint64_t>(m_pEnd - m_pNext);
    m_pNext = m_pEnd;
  }
  return true;
}

bool InputBuffer::Pass(uint64_t p_ullBytes) {
  // A request past the declared length fails at once, without moving.
  if (p_ullBytes > m_ullRemaining || m_hrError != S_OK) return false;
  while (p_ullBytes > 0) {
    if (m_pNext == m_pEnd && !Refill()) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(p_ullBytes, static_cast<uint64_t>(m_pEnd - m_pNext)));
    m_pNext += n;
    m_ullRemaining -= n;
    p_ullBytes -= n;
  }
  return true;
}

void InputBuffer::FeedTap(uint64_t p_ullPosition) {
  // No byte is lent twice; a position at or behind what is already lent does nothing.
  if (p_ullPosition <= m_ullTapped) return;
  if (m_ullTapped < m_ullChunkStart) {
    // The rest of the chunk before, or of it up to the position.
    const uint64_t upTo = std::min(p_ullPosition, m_ullChunkStart);
    m_pTap->Lend(m_pPrevious + (m_ullTapped - m_ullPreviousStart), static_cast<size_t>(upTo - m_ullTapped));
    m_ullTapped = upTo;
  }
  if (p_ullPosition > m_ullTapped) {
    m_pTap->Lend(m_pChunk + (m_ullTapped - m_ullChunkStart), static_cast<size_t>(p_ullPosition - m_ullTapped));
    m_ullTapped = p_ullPosition;
  }
}

bool InputBuffer::DigestBefore(uint64_t p_ullPosition, uint8_t* p_pbDigest) {
  // Only positions not yet lent and not beyond the bytes read so far are accepted.
  if (m_pTap == nullptr || p_ullPosition < m_ullTapped || p_ullPosition > GetPosition()) return false;
  FeedTap(p_ullPosition);
  m_pTap->Current(p_pbDigest);
  return true;
}

bool InputBuffer::GetSlow(uint8_t* p_pData, size_t p_nBytes) {
  if (p_nBytes > m_ullRemaining || m_hrError != S_OK) return false;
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
