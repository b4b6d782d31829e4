#include "checksumfile/DigestTap.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "checksumfile/ByteStreams.h"

namespace Quillet {

DigestTap::DigestTap(Mode p_eMode) {
  m_hash.BeginData();
  if (p_eMode != Worker) return;
  try {
    m_worker = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: the bytes are hashed as they come.
  }
}

DigestTap::~DigestTap() {
  if (!m_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_changed.notify_all();
  m_worker.join();
}

void DigestTap::Add(const void* p_pData, size_t p_nBytes) {
  if (!m_worker.joinable()) {
    Lend(p_pData, p_nBytes);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(p_pData);
  while (p_nBytes > 0) {
    const size_t n = std::min(p_nBytes, kStreamChunk);
    std::unique_ptr<uint8_t[]> copy = TakeCopyBuffer();
    std::memcpy(copy.get(), p, n);
    const uint8_t* bytes = copy.get();
    Queue(bytes, n, std::move(copy));
    p += n;
    p_nBytes -= n;
  }
}

std::unique_ptr<uint8_t[]> DigestTap::TakeCopyBuffer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nSpare > 0) return std::move(m_apSpare[--m_nSpare]);
  }
  return std::unique_ptr<uint8_t[]>(new uint8_t[kStreamChunk]);
}

void DigestTap::Lend(const void* p_pData, size_t p_nBytes) {
  if (p_nBytes == 0) return;
  if (!m_worker.joinable()) {
    m_hash.ProcessData(p_pData, p_nBytes);
    m_ullAdded += p_nBytes;
    m_ullHashed = m_ullAdded;
    return;
  }
  Queue(static_cast<const uint8_t*>(p_pData), p_nBytes, nullptr);
}

void DigestTap::Queue(const uint8_t* p_pBytes, size_t p_nBytes, std::unique_ptr<uint8_t[]> p_pCopy) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_nQueued < kQueued; });
    Item& item = m_aQueue[(m_nFirst + m_nQueued) % kQueued];
    item.pBytes = p_pBytes;
    item.nBytes = p_nBytes;
    item.pCopy = std::move(p_pCopy);
    ++m_nQueued;
  }
  m_ullAdded += p_nBytes;
  m_changed.notify_all();
}

void DigestTap::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_bStop || m_nQueued > 0; });
    if (m_nQueued == 0) return;
    // The item is the worker's while it is queued: the caller fills only free ones.
    Item& item = m_aQueue[m_nFirst];
    lock.unlock();
    m_hash.ProcessData(item.pBytes, item.nBytes);
    lock.lock();
    if (item.pCopy != nullptr) m_apSpare[m_nSpare++] = std::move(item.pCopy);
    m_ullHashed += item.nBytes;
    m_nFirst = (m_nFirst + 1) % kQueued;
    --m_nQueued;
    m_changed.notify_all();
  }
}

void DigestTap::WaitHashed(uint64_t p_ullCount) {
  if (!m_worker.joinable()) return;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this, p_ullCount] { return m_ullHashed >= std::min(p_ullCount, m_ullAdded); });
}

void DigestTap::Current(uint8_t* p_pbDigest) {
  WaitHashed(m_ullAdded);
  CHashSHA256 end = [this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hash;
  }();
  end.EndData();
  for (int w = 0; w < 8; ++w)
    for (int b = 0; b < 4; ++b) p_pbDigest[4 * w + b] = static_cast<uint8_t>(end.m_aulState[w] >> (24 - 8 * b));
}

}  // namespace Quillet
