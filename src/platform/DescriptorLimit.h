// The process's limit on open descriptors. An open fails with ERROR_TOO_MANY_OPEN_FILES
// when the process holds as many as the system lets it; threads that read many files
// at once then give theirs back and try again with fewer. A walk whose helpers hold
// descriptors has them give way first and waits until they hold none; after that, and
// for a thread without helpers, it waits here for another thread of the process to
// release one. Only an open that fails while nothing is released for the descriptor
// wait (kDescriptorWaitMs unless set otherwise) is a failure.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

constexpr HRESULT kTooManyOpenFiles = HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
constexpr uint32_t kDescriptorWaitMs = 2000;

// How long an open that finds no descriptor free waits for a release before it fails;
// SetDescriptorWait sets it for the whole process and returns what it was (tests that
// fail at a limit on purpose shorten it).
uint32_t DescriptorWaitMs();
uint32_t SetDescriptorWait(uint32_t p_ulMilliseconds);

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
// GiveWay returns only once the helpers hold no descriptor and open none any more, so
// that every descriptor they held is free for the thread when it tries again; it must
// not wait for anything that thread has still to do.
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
// descriptors and others are released meanwhile. The first such failure first has
// the thread's DescriptorYieldScope, if any, give way, and tries again at once: what
// the helpers held is free by then. A failure after that waits for a release.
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
    if (!WaitForDescriptorRelease(seen, DescriptorWaitMs())) return status;
  }
}

}  // namespace Quillet
