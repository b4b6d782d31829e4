// The number of threads of this process, from /proc/self/task.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace QuilletTest {

inline size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The thread count once it is down to p_nExpected, or after a second: a joined thread
// may still be listed for a moment while the system takes it down.
inline size_t ThreadCountSettled(size_t p_nExpected) {
  size_t n = ThreadCount();
  for (int k = 0; k < 100 && n > p_nExpected; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

}  // namespace QuilletTest
