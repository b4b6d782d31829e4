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
    Queue(Item{.pBytes = bytes, .nBytes = n, .pCopy = std::move(copy)});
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
  Queue(Item{.pBytes = static_cast<const uint8_t*>(p_pData), .nBytes = p_nBytes});
}

void DigestTap::AddWritten(ByteTarget& p_target, uint64_t p_ullOffset, size_t p_nBytes) {
  if (p_nBytes == 0) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Bytes that follow those the last queued item reads back join it: the writer never
    // waits for a free item while it writes on.
    if (m_nQueued > 0) {
      Item& last = m_aQueue[(m_nFirst + m_nQueued - 1) % kQueued];
      if (last.pWritten == &p_target && last.ullOffset + last.nBytes == p_ullOffset) {
        last.nBytes += p_nBytes;
        m_ullAdded += p_nBytes;
        lock.unlock();
        m_changed.notify_all();
        return;
      }
    }
  }
  // A new item is right even if the worker takes the last one meanwhile: it only removes.
  Queue(Item{.nBytes = p_nBytes, .pWritten = &p_target, .ullOffset = p_ullOffset});
}

void DigestTap::Queue(Item p_item) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_nQueued < kQueued; });
    m_ullAdded += p_item.nBytes;
    m_aQueue[(m_nFirst + m_nQueued) % kQueued] = std::move(p_item);
    ++m_nQueued;
  }
  m_changed.notify_all();
}

bool DigestTap::HashWrittenPiece(Item& p_item, std::unique_lock<std::mutex>& p_lock) {
  if (m_bStop) return true;
  const size_t n = std::min(p_item.nBytes, kReadBackPiece);
  const uint64_t offset = p_item.ullOffset;
  ByteTarget& target = *p_item.pWritten;
  const bool failed = m_hrError != S_OK;
  p_lock.unlock();
  // After a failed read the rest is only counted, so that every wait still ends.
  HRESULT status = S_OK;
  if (!failed) {
    if (m_pReadBack == nullptr) m_pReadBack.reset(new uint8_t[kReadBackPiece]);
    status = target.ReadWritten(offset, m_pReadBack.get(), n);
    if (status == S_OK) {
      m_hash.ProcessData(m_pReadBack.get(), n);
      if (m_pCrc != nullptr) m_pCrc->Update(m_pReadBack.get(), n);
    }
  }
  p_lock.lock();
  if (status != S_OK) m_hrError = status;
  // The writer may have made the item longer meanwhile, never shorter.
  p_item.ullOffset += n;
  p_item.nBytes -= n;
  m_ullHashed += n;
  return p_item.nBytes == 0;
}

void DigestTap::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_bStop || m_nQueued > 0; });
    if (m_nQueued == 0) return;
    // The item is the worker's while it is queued: the caller fills only free ones, and
    // only makes a written item longer.
    Item& item = m_aQueue[m_nFirst];
    if (item.pWritten != nullptr) {
      const bool done = HashWrittenPiece(item, lock);
      if (!done) {
        m_changed.notify_all();
        continue;
      }
    } else {
      lock.unlock();
      m_hash.ProcessData(item.pBytes, item.nBytes);
      lock.lock();
      if (item.pCopy != nullptr) m_apSpare[m_nSpare++] = std::move(item.pCopy);
      m_ullHashed += item.nBytes;
    }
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

bool DigestTap::IsCurrent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ullHashed >= m_ullAdded;
}

HRESULT DigestTap::GetCrc(uint32_t* p_pulCrc) {
  WaitHashed(m_ullAdded);
  std::lock_guard<std::mutex> lock(m_mutex);
  *p_pulCrc = m_pCrc->Get();
  return m_hrError;
}

HRESULT DigestTap::GetError() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hrError;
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
