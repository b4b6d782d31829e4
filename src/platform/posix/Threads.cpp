#include "platform/Threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/SysCalls.h"

namespace Quillet {

namespace {

// Ten steps of nice: a small share of a busy processor, never none, so work that waits
// for this thread still moves on when the system is loaded.
constexpr int kNiceSteps = 10;
constexpr int kNiceMax = 19;

}  // namespace

void LowerThreadPriority() {
  // On Linux a thread id names the one thread (not the process) here.
  const id_t thread = static_cast<id_t>(gettid());
  errno = 0;
  const int now = Sys::GetPriority(PRIO_PROCESS, thread);
  if (now == -1 && errno != 0) return;
  Sys::SetPriority(PRIO_PROCESS, thread, now + kNiceSteps > kNiceMax ? kNiceMax : now + kNiceSteps);
}

}  // namespace Quillet
