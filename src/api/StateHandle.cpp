// Creation, release and size of the opaque snapshot handle: a quillet_state* is a
// Quillet::State*.
#include <new>

#include "api/quillet.h"
#include "scan/State.h"

using Quillet::State;

extern "C" QUILLET_API quillet_state* quillet_state_create(quillet_char type) {
  try {
    State* state = new State();
    state->m_cType = static_cast<char16_t>(type);
    return reinterpret_cast<quillet_state*>(state);
  } catch (...) {
    return nullptr;
  }
}

extern "C" QUILLET_API void quillet_state_free(quillet_state* state) {
  delete reinterpret_cast<State*>(state);
}

extern "C" QUILLET_API uint64_t quillet_state_memory(const quillet_state* state) {
  return state == nullptr ? 0 : reinterpret_cast<const State*>(state)->GetMemoryUsage();
}
