// The SHA-256 of a checksum file's bytes as they stream past the writer or the
// reader: the digest that names a stored snapshot, and the one a signature covers.
// Bytes are hashed in the order they are added; Current gives the digest of all bytes
// added so far without ending the stream, so one pass yields both the digest of the
// bytes before a signature section and that of the whole file.
//
// With a worker, bytes are hashed on a thread of the tap's own while the caller goes on
// writing or parsing. Lent bytes are hashed where they lie, so the digest costs the
// caller nothing but a queue entry per chunk: the lender keeps them unchanged until
// WaitHashed says the worker is past them. That suits a reader, which only reads its
// buffer after filling it. Added bytes are copied first, into buffers the tap reuses:
// a writer that builds its buffer from many small pieces keeps it to its own core that
// way, where lending it would have every piece written wait for the worker's core to
// let go of the cache line. Bytes a target has written and can give back are read back
// by the worker itself, a piece at a time into a buffer of its own: the writer only
// says how far it got, so it never waits for the hashing however far it runs ahead (the
// system's cache holds what is not yet hashed). Without a worker (bytes hashed where no
// thread pays, or a system that gives no thread) added and lent bytes are hashed at
// once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "hash/CRC32C.h"
#include "hash/SHA256.h"
#include "platform/WinTypes.h"

namespace Quillet {

class ByteTarget;

constexpr size_t kDigestBytes = 32;

class DigestTap {
 public:
  enum Mode { Inline, Worker };
  explicit DigestTap(Mode p_eMode = Worker);
  // Hashes whatever is still queued before it returns, but for bytes to read back,
  // which are dropped: nobody can ask for the digest any more, and a writer that gave
  // up should not wait for its file to be read.
  ~DigestTap();
  DigestTap(const DigestTap&) = delete;
  DigestTap& operator=(const DigestTap&) = delete;

  void Add(const void* p_pData, size_t p_nBytes);
  // Hashes p_nBytes in place: they must stay as they are until WaitHashed(GetCount())
  // of the count after this call returns.
  void Lend(const void* p_pData, size_t p_nBytes);
  // Hashes the p_nBytes p_target wrote at p_ullOffset, read back on the worker
  // (ByteTarget::CanReadWritten); the target must outlive the tap. Worker mode only.
  void AddWritten(ByteTarget& p_target, uint64_t p_ullOffset, size_t p_nBytes);
  bool HasWorker() const { return m_worker.joinable(); }
  // Has the worker keep the CRC-32C of the bytes it reads back as well, so that the
  // writer need not: the seal's CRC costs the writer nothing then. Before the first
  // AddWritten.
  void KeepCrc() { m_pCrc = std::make_unique<CCRC32C>(); }
  // The CRC-32C of every byte read back, once all are: S_OK, or the failure of a read
  // back (the CRC then misses bytes).
  HRESULT GetCrc(uint32_t* p_pulCrc);
  // Waits until the first p_ullCount bytes added or lent are hashed.
  void WaitHashed(uint64_t p_ullCount);
  // True once every byte added so far is hashed.
  bool IsCurrent();
  // The digest of every byte added so far, as sha256sum prints it (big-endian words).
  void Current(uint8_t* p_pbDigest);
  // S_OK, or the status of the first read back that failed: the digest then misses
  // bytes and must not be used.
  HRESULT GetError();
  // The number of bytes added so far.
  uint64_t GetCount() const { return m_ullAdded; }

 private:
  struct Item {
    const uint8_t* pBytes = nullptr;
    size_t nBytes = 0;
    std::unique_ptr<uint8_t[]> pCopy = nullptr;  // set when the bytes were copied
    // Set for bytes to read back: the next ones lie at ullOffset of the target. The
    // item grows while queued as the writer writes on.
    ByteTarget* pWritten = nullptr;
    uint64_t ullOffset = 0;
  };
  // Reads back and hashes the next piece of a written item (the lock held on entry and
  // on return); true once the item is done.
  bool HashWrittenPiece(Item& p_item, std::unique_lock<std::mutex>& p_lock);
  // Waits for a free item and fills it.
  void Queue(Item p_item);
  // A chunk-sized buffer for a copy: one the worker is done with, or a new one.
  std::unique_ptr<uint8_t[]> TakeCopyBuffer();
  void Run();

  CHashSHA256 m_hash;
  uint64_t m_ullAdded = 0;
  // Enough that a worker the system runs late seldom holds up the caller; the lenders
  // bound what they lend at once themselves.
  static constexpr size_t kQueued = 8;
  Item m_aQueue[kQueued];
  size_t m_nFirst = 0;         // the item the worker hashes next
  size_t m_nQueued = 0;        // items queued and not yet hashed
  uint64_t m_ullHashed = 0;    // bytes hashed so far
  // Copy buffers the worker is done with, for the next copies: a new buffer's pages
  // would each cost a fault.
  std::unique_ptr<uint8_t[]> m_apSpare[kQueued + 1];  // the queued ones and the one being filled
  size_t m_nSpare = 0;
  // The worker's buffer for bytes read back: small enough to stay in its core's cache
  // between the read and the hashing.
  static constexpr size_t kReadBackPiece = 256u << 10;
  std::unique_ptr<uint8_t[]> m_pReadBack;
  std::unique_ptr<CCRC32C> m_pCrc;  // of the bytes read back, where asked for
  HRESULT m_hrError = S_OK;
  bool m_bStop = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_worker;  // not joinable in Inline mode
};

}  // namespace Quillet
