// The SHA-256 of a checksum file's bytes as they stream past the writer or the
// reader: the digest that names a stored snapshot, and the one a signature covers.
// Bytes are hashed in the order they are added; Current gives the digest of all bytes
// added so far without ending the stream, so one pass yields both the digest of the
// bytes before a signature section and that of the whole file.
//
// With a worker, added bytes are copied into one of a few chunk buffers and hashed on a
// thread of the tap's own while the caller goes on writing or parsing: the digest then
// costs the caller a copy per chunk, not the hashing. Without one (bytes that already
// lie in memory, or a system that gives no thread) they are hashed at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "hash/SHA256.h"

namespace Quillet {

constexpr size_t kDigestBytes = 32;

class DigestTap {
 public:
  enum Mode { Inline, Worker };
  explicit DigestTap(Mode p_eMode = Worker);
  ~DigestTap();
  DigestTap(const DigestTap&) = delete;
  DigestTap& operator=(const DigestTap&) = delete;

  void Add(const void* p_pData, size_t p_nBytes);
  // The digest of every byte added so far, as sha256sum prints it (big-endian words).
  void Current(uint8_t* p_pbDigest);
  // The number of bytes added so far.
  uint64_t GetCount() const { return m_ullAdded; }

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> pBytes;
    size_t nFill = 0;
  };
  void Run();
  void WaitIdle(std::unique_lock<std::mutex>& p_lock);

  CHashSHA256 m_hash;
  uint64_t m_ullAdded = 0;
  // Enough that a worker the system runs late seldom holds up the caller.
  static constexpr size_t kSlots = 4;
  Slot m_aSlots[kSlots];
  size_t m_nNextFill = 0;  // the slot the caller fills next
  size_t m_nNextHash = 0;  // the slot the worker hashes next
  size_t m_nQueued = 0;    // slots filled and not yet hashed
  bool m_bStop = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_worker;  // not joinable in Inline mode
};

}  // namespace Quillet
