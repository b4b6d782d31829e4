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

extern "C" QUILLET_API int32_t quillet_state_info(const quillet_state* state, quillet_snapshot_info* info) {
  if (state == nullptr || info == nullptr) return QUILLET_INVALID_ARGUMENT;
  const State& snapshot = *reinterpret_cast<const State*>(state);
  info->type = snapshot.m_cType;
  info->root_count = static_cast<int32_t>(snapshot.m_aCheckItems.GetLength());
  info->entry_count = snapshot.m_ullEntries;
  return QUILLET_OK;
}

extern "C" QUILLET_API int32_t quillet_state_root(const quillet_state* state, int32_t index, const quillet_char** path,
                                                  int32_t* length) {
  if (state == nullptr || path == nullptr || length == nullptr) return QUILLET_INVALID_ARGUMENT;
  const State& snapshot = *reinterpret_cast<const State*>(state);
  if (index < 0 || static_cast<uint32_t>(index) >= snapshot.m_aCheckItems.GetLength()) return QUILLET_INVALID_ARGUMENT;
  const auto& root = snapshot.m_aCheckItems[static_cast<uint32_t>(index)].strRootPath;
  *path = reinterpret_cast<const quillet_char*>(root.GetString());
  *length = static_cast<int32_t>(root.GetLength());
  return QUILLET_OK;
}
