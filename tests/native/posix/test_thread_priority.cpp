// A thread that lowers its priority lowers only its own: the rest of the process (the
// host's threads, the walk) keeps the priority it had.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/Threads.h"

namespace {

int NiceOf(pid_t p_nThread) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(p_nThread));
}

TEST(ThreadPriority, LoweringOneThreadLeavesTheOthersAlone) {
  const int before = NiceOf(gettid());
  if (before >= 19) GTEST_SKIP() << "the process runs at the lowest priority already";
  int lowered = before;
  std::thread worker([&lowered] {
    Quillet::LowerThreadPriority();
    lowered = NiceOf(gettid());
  });
  worker.join();
  EXPECT_GT(lowered, before);
  EXPECT_EQ(NiceOf(gettid()), before);
  EXPECT_EQ(NiceOf(getpid()), NiceOf(gettid()));
}

}  // namespace
