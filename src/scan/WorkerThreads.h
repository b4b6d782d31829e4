// Starting the worker threads of a read-ahead.
#pragma once

#include <cstdint>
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

}  // namespace Quillet
