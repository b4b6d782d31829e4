// The bounds that the walk and the helpers working ahead of it share.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Quillet {

// Of the walk's levels only the kOpenLevels innermost (and the root) keep their
// directory open, in the walk and in each helper alike; a shallower level is reopened
// relative to the root should it be needed again, so depth costs no handles.
constexpr size_t kOpenLevels = 64;

// How often a walk that waits for a worker asks the host whether the user stopped it.
constexpr std::chrono::milliseconds kStopPoll(10);

// A helper's worker count: p_nWorkers, but at least 1 and at most p_nMax.
constexpr uint32_t ClampWorkers(uint32_t p_nWorkers, uint32_t p_nMax) {
  return p_nWorkers == 0 ? 1 : (p_nWorkers > p_nMax ? p_nMax : p_nWorkers);
}

}  // namespace Quillet
