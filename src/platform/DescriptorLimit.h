// The process's limit on open descriptors. An open fails with ERROR_TOO_MANY_OPEN_FILES
// when the process holds as many as the system lets it; threads that read many files
// at once then give theirs back and try again with fewer, and a thread that holds none
// of its own waits here for another thread to release one. Only an open that fails
// while nothing is released for kDescriptorWaitMs is a failure.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

constexpr HRESULT kTooManyOpenFiles = HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
constexpr uint32_t kDescriptorWaitMs = 2000;

// A count that grows with every descriptor the process releases.
uint64_t DescriptorReleases();
// Counts p_nCount descriptors released outside CloseFd (such as by a ring) and wakes
// the waiters.
void NoteDescriptorsReleased(uint64_t p_nCount);
// Waits until DescriptorReleases() is no longer p_ullSeen, at most p_ulMilliseconds;
// true when it changed.
bool WaitForDescriptorRelease(uint64_t p_ullSeen, uint32_t p_ulMilliseconds);

// What holds descriptors on behalf of a thread and can let them go when that thread
// itself finds none: the helpers that work ahead of a walk give way to the walk.
class DescriptorYield {
 public:
  virtual void GiveWay() = 0;

 protected:
  ~DescriptorYield() = default;
};

// While it lives, an open of this thread that finds no descriptor free first asks
// p_yield to give way (RetryWhileOutOfDescriptors). Scopes nest; the inner one counts.
class DescriptorYieldScope {
 public:
  explicit DescriptorYieldScope(DescriptorYield& p_yield);
  ~DescriptorYieldScope();
  DescriptorYieldScope(const DescriptorYieldScope&) = delete;
  DescriptorYieldScope& operator=(const DescriptorYieldScope&) = delete;

 private:
  DescriptorYield* m_pPrevious;
};

// Asks what this thread's scope names to give way; false when there is no scope.
bool YieldDescriptors();

// Runs p_open (returning an HRESULT) again for as long as it fails for lack of
// descriptors and others are released meanwhile. The first such failure first asks
// the thread's DescriptorYieldScope, if any, to give way.
template <typename Open>
HRESULT RetryWhileOutOfDescriptors(Open p_open) {
  bool yielded = false;
  for (;;) {
    const uint64_t seen = DescriptorReleases();
    const HRESULT status = p_open();
    if (status != kTooManyOpenFiles) return status;
    if (!yielded) {
      yielded = true;
      if (YieldDescriptors()) continue;
    }
    if (!WaitForDescriptorRelease(seen, kDescriptorWaitMs)) return status;
  }
}

}  // namespace Quillet
