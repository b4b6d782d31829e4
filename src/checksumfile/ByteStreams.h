// Buffered byte streams for the checksum file. The writer and the reader move fields
// through a large buffer, so a file costs a few system calls per megabyte, not one per
// field. Sources and targets report HRESULT statuses; kStreamCancelled means the host
// stopped the pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "hash/CRC32C.h"
#include "platform/WinTypes.h"

namespace Quillet {

class DigestTap;

constexpr HRESULT kStreamCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
constexpr size_t kStreamChunk = 1u << 20;

class ByteTarget {
 public:
  virtual ~ByteTarget() = default;
  virtual HRESULT Write(const void* p_pData, size_t p_nBytes) = 0;
  // A target that can give back bytes written earlier, from another thread while the
  // writing goes on (a new file, from the system's cache), says so, and reads them
  // here: a digest of them can then be taken on that thread without holding the
  // writer up or keeping copies.
  virtual bool CanReadWritten() const { return false; }
  virtual HRESULT ReadWritten(uint64_t /*p_ullOffset*/, void* /*p_pBuffer*/, size_t /*p_nBytes*/) {
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  }
  // Makes the bytes written so far durable where the target can; a writer calls it
  // when it has to wait for something else anyway, so that the closing sync is short.
  virtual HRESULT SyncWritten() { return S_OK; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes the source holds in all.
  virtual uint64_t GetSize() const = 0;
  // Reads up to p_nBytes; *p_pnRead = 0 at the end.
  virtual HRESULT Read(void* p_pBuffer, size_t p_nBytes, size_t* p_pnRead) = 0;
  // A source whose bytes already lie in memory returns them here, else null.
  virtual const uint8_t* GetMemory() const { return nullptr; }
  // Reads the last p_nBytes of the source (no more than it holds) without moving the
  // place Read goes on from. The default serves a source in memory.
  virtual HRESULT ReadTail(void* p_pBuffer, size_t p_nBytes) {
    if (GetMemory() == nullptr || p_nBytes > GetSize()) return E_FAIL;
    std::memcpy(p_pBuffer, GetMemory() + (GetSize() - p_nBytes), p_nBytes);
    return S_OK;
  }
};

// Collects bytes and hands them to the target a chunk at a time, with p_bCrc keeping
// the CRC-32C of every byte handed over. The first failure is kept; later puts do
// nothing.
class OutputBuffer {
 public:
  explicit OutputBuffer(ByteTarget& p_target, bool p_bCrc = false)
      : m_target(p_target), m_pBuffer(new uint8_t[kStreamChunk]), m_pCrc(p_bCrc ? new CCRC32C() : nullptr) {}

  void Put(const void* p_pData, size_t p_nBytes) {
    if (p_nBytes <= kStreamChunk - m_nFill) {
      std::memcpy(m_pBuffer.get() + m_nFill, p_pData, p_nBytes);
      m_nFill += p_nBytes;
      return;
    }
    PutSlow(static_cast<const uint8_t*>(p_pData), p_nBytes);
  }
  void PutUInt32(uint32_t p_ul) { Put(&p_ul, 4); }  // little-endian platforms only
  void PutUInt64(uint64_t p_ull) { Put(&p_ull, 8); }

  // Writes what is buffered; returns the first failure's status, or S_OK.
  HRESULT Flush();
  HRESULT GetError() const { return m_hrError; }
  // The bytes put so far, written or not.
  uint64_t GetPosition() const { return m_ullWritten + m_nFill; }
  // The CRC-32C of the bytes written so far (Flush first); asked for at construction.
  // Where the tap reads the bytes back, it keeps the CRC, and a read back that failed
  // becomes the buffer's failure.
  uint32_t GetCrc();
  // Hands every byte written from now on to p_tap as well: where the tap has a worker
  // and the target can read its bytes back, the worker reads them from there once
  // written, and keeps their CRC too; else the tap gets a copy of each buffer as it is
  // written. Its digest covers the bytes put so far after a Flush. Set before the first
  // byte is written.
  void SetTap(DigestTap& p_tap);
  // Writes what is buffered and has the target make it durable.
  HRESULT SyncWritten();

 private:
  void PutSlow(const uint8_t* p_pData, size_t p_nBytes);

  ByteTarget& m_target;
  std::unique_ptr<uint8_t[]> m_pBuffer;
  std::unique_ptr<CCRC32C> m_pCrc;
  DigestTap* m_pTap = nullptr;
  bool m_bTapReadsBack = false;
  size_t m_nFill = 0;
  uint64_t m_ullWritten = 0;
  HRESULT m_hrError = S_OK;
};

// Reads fields in order and knows how many bytes remain, so a count or length can be
// checked against the rest of the input before anything is read or allocated. The
// input is the source's first p_ullLength bytes; with p_bCrc the buffer keeps the
// CRC-32C of every byte it takes from the source.
class InputBuffer {
 public:
  InputBuffer(ByteSource& p_source, uint64_t p_ullLength, bool p_bCrc = false);
  // Waits until the tap, if any, is past the buffers it was lent.
  ~InputBuffer();
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  uint64_t GetRemaining() const { return m_ullRemaining; }
  // The bytes handed out or passed so far.
  uint64_t GetPosition() const { return m_ullLength - m_ullRemaining; }
  // False at the end of the input or on a read failure (see GetError).
  bool Get(void* p_pData, size_t p_nBytes) {
    if (p_nBytes <= static_cast<size_t>(m_pEnd - m_pNext)) {
      std::memcpy(p_pData, m_pNext, p_nBytes);
      m_pNext += p_nBytes;
      m_ullRemaining -= p_nBytes;
      return true;
    }
    return GetSlow(static_cast<uint8_t*>(p_pData), p_nBytes);
  }
  bool GetUInt32(uint32_t* p_pul) { return Get(p_pul, 4); }
  bool GetUInt64(uint64_t* p_pull) { return Get(p_pull, 8); }
  // Passes over the next p_ullBytes without handing them out (the CRC covers them);
  // false when fewer remain or on a read failure.
  bool Pass(uint64_t p_ullBytes);
  HRESULT GetError() const { return m_hrError; }
  // Takes the rest of the input from the source without handing it out, so the CRC
  // covers all of it; false on a read failure.
  bool Skip();
  // The CRC of the bytes taken from the source so far; asked for at construction.
  CCRC32C& GetCrc() { return *m_pCrc; }

  // Lends the input's bytes to p_tap a chunk at a time, a little behind what is taken,
  // so that the digest of the input's first bytes up to a point shortly before the
  // position can still be asked for (DigestBefore), and the hashing runs beside the
  // parsing without a copy. Set before the first byte is taken; the tap must outlive
  // the buffer.
  void SetTap(DigestTap& p_tap);
  // The SHA-256 of the input's first p_ullPosition bytes, for a position no further
  // back than kTapLag bytes before the bytes last taken from the source, and not past
  // GetPosition(). False for any other position, or without a tap. The tap goes on
  // from there.
  bool DigestBefore(uint64_t p_ullPosition, uint8_t* p_pbDigest);
  static constexpr size_t kTapLag = 64;

 private:
  bool GetSlow(uint8_t* p_pData, size_t p_nBytes);
  // Moves to the next chunk: the next window of a source in memory, or the next read
  // of another; false at the end or on failure.
  bool Refill();
  // Lends the tap the bytes from where it stands up to p_ullPosition.
  void FeedTap(uint64_t p_ullPosition);

  // A source that is not in memory is read a chunk at a time into these, in turn; with
  // a tap, the chunk before the current one stays where it was read, for the bytes the
  // tap has not yet been lent, and a buffer is read into again only once the tap is
  // past it.
  static constexpr size_t kBuffers = 3;
  ByteSource& m_source;
  const uint8_t* m_pMemory = nullptr;  // the source's bytes, when they lie in memory
  std::unique_ptr<uint8_t[]> m_apBuffers[kBuffers];
  uint64_t m_aullChunkEnd[kBuffers] = {};  // the input position after each buffer's chunk
  size_t m_nCurrent = 0;
  std::unique_ptr<CCRC32C> m_pCrc;
  const uint8_t* m_pNext = nullptr;
  const uint8_t* m_pEnd = nullptr;
  // The current chunk starts at input position m_ullChunkStart, at m_pChunk; the one
  // before it at m_ullPreviousStart, at m_pPrevious. The tap has been lent every byte
  // before m_ullTapped, which is never before m_ullPreviousStart.
  DigestTap* m_pTap = nullptr;
  const uint8_t* m_pChunk = nullptr;
  uint64_t m_ullChunkStart = 0;
  const uint8_t* m_pPrevious = nullptr;
  uint64_t m_ullPreviousStart = 0;
  uint64_t m_ullTapped = 0;
  uint64_t m_ullLength = 0;
  uint64_t m_ullRemaining = 0;
  HRESULT m_hrError = S_OK;
};

}  // namespace Quillet
