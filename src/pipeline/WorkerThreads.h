// Starting and stopping the worker threads of a read-ahead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Quillet {

// Starts threads running p_run until p_aThreads holds p_nCount. Threads the system
// cannot make leave the work to the others, or to the walking thread itself.
template <typename Run>
void StartWorkerThreads(std::vector<std::thread>& p_aThreads, uint32_t p_nCount, const Run& p_run) {
  while (p_aThreads.size() < p_nCount) {
    try {
      p_aThreads.emplace_back(p_run);
    } catch (const std::system_error&) {
      return;
    }
  }
}

// Stops the threads of p_aThreads: p_stop sets, under p_mutex, what they check, every
// thread waiting on p_workAvailable is woken, and all of them are joined.
template <typename Stop>
void StopWorkerThreads(std::vector<std::thread>& p_aThreads, std::mutex& p_mutex,
                       std::condition_variable& p_workAvailable, const Stop& p_stop) {
  {
    std::lock_guard<std::mutex> lock(p_mutex);
    p_stop();
  }
  p_workAvailable.notify_all();
  for (std::thread& thread : p_aThreads) thread.join();
}

}  // namespace Quillet
