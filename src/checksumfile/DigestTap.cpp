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
    for (Slot& slot : m_aSlots) slot.pBytes.reset(new uint8_t[kStreamChunk]);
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
  m_ullAdded += p_nBytes;
  if (!m_worker.joinable()) {
    m_hash.ProcessData(p_pData, p_nBytes);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(p_pData);
  while (p_nBytes > 0) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_nQueued < kSlots; });
      slot = &m_aSlots[m_nNextFill];
    }
    // The slot is the caller's until it is queued: the worker touches only queued slots.
    slot->nFill = std::min(p_nBytes, kStreamChunk);
    std::memcpy(slot->pBytes.get(), p, slot->nFill);
    p += slot->nFill;
    p_nBytes -= slot->nFill;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nNextFill = (m_nNextFill + 1) % kSlots;
      ++m_nQueued;
    }
    m_changed.notify_all();
  }
}

void DigestTap::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_bStop || m_nQueued > 0; });
    if (m_nQueued == 0) return;
    Slot& slot = m_aSlots[m_nNextHash];
    lock.unlock();
    m_hash.ProcessData(slot.pBytes.get(), slot.nFill);
    lock.lock();
    m_nNextHash = (m_nNextHash + 1) % kSlots;
    --m_nQueued;
    m_changed.notify_all();
  }
}

void DigestTap::WaitIdle(std::unique_lock<std::mutex>& p_lock) {
  m_changed.wait(p_lock, [this] { return m_nQueued == 0; });
}

void DigestTap::Current(uint8_t* p_pbDigest) {
  CHashSHA256 end = [this] {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    return m_hash;
  }();
  end.EndData();
  for (int w = 0; w < 8; ++w)
    for (int b = 0; b < 4; ++b) p_pbDigest[4 * w + b] = static_cast<uint8_t>(end.m_aulState[w] >> (24 - 8 * b));
}

}  // namespace Quillet
