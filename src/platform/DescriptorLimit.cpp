/*
 * Keeps process-wide state for threads that run out of descriptors: a release counter, a condition
 * variable that lets a thread wait for that counter to move, and a per-thread pointer to the
 * innermost yield scope. NoteDescriptorsReleased raises the counter and wakes any waiters.
 * WaitForDescriptorRelease waits for the counter to change or for a timeout.
 */
#include "platform/DescriptorLimit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Quillet {

namespace {

std::atomic<uint64_t> g_nReleases{0};
std::atomic<uint32_t> g_nWaiters{0};
std::atomic<uint32_t> g_ulWaitMs{kDescriptorWaitMs};
std::mutex g_mutex;
std::condition_variable g_released;
// Each scope saves the pointer it replaces and restores it when destroyed, so nested scopes unwind
// in order.
thread_local DescriptorYield* t_pYield = nullptr;

}  // namespace

uint32_t DescriptorWaitMs() { return g_ulWaitMs.load(std::memory_order_relaxed); }

uint32_t SetDescriptorWait(uint32_t p_ulMilliseconds) { return g_ulWaitMs.exchange(p_ulMilliseconds); }

uint64_t DescriptorReleases() { return g_nReleases.load(std::memory_order_acquire); }

void NoteDescriptorsReleased(uint64_t p_nCount) {
  g_nReleases.fetch_add(p_nCount, std::memory_order_acq_rel);
  // Closes are many and waiters rare: the lock is taken only when someone waits.
  if (g_nWaiters.load(std::memory_order_acquire) != 0) {
    // A waiter counts itself in g_nWaiters before it checks its predicate under g_mutex. Taking
    // the lock here means that waiter either sees the new count or is already waiting and is
    // woken.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_released.notify_all();
  }
}

DescriptorYieldScope::DescriptorYieldScope(DescriptorYield& p_yield) : m_pPrevious(t_pYield) { t_pYield = &p_yield; }

DescriptorYieldScope::~DescriptorYieldScope() { t_pYield = m_pPrevious; }

bool YieldDescriptors() {
  // Without a scope, RetryWhileOutOfDescriptors goes straight on to waiting for a release.
  if (t_pYield == nullptr) return false;
  t_pYield->GiveWay();
  return true;
}

bool WaitForDescriptorRelease(uint64_t p_ullSeen, uint32_t p_ulMilliseconds) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_nWaiters.fetch_add(1, std::memory_order_acq_rel);
  // p_ullSeen was read before the failed open, so a release that came in between ends the wait at
  // once. A timeout with no change returns false.
  const bool changed = g_released.wait_for(lock, std::chrono::milliseconds(p_ulMilliseconds),
                                           [p_ullSeen] { return DescriptorReleases() != p_ullSeen; });
  g_nWaiters.fetch_sub(1, std::memory_order_acq_rel);
  return changed;
}

}  // namespace Quillet
